/*
 * Checks the ball's flight, spin, glide into a holder, trail and hand-over to physics, first on
 * its own and then in whole passes between prefab heroes. The first fixture builds a ball from a
 * JSON tree with a chosen speed and arrival radius, so its position after a number of fixed steps
 * can be worked out by hand. The second takes heroes, ball and defender from the prefabs and lets
 * the throw animation release the ball. Time moves only when a test asks the world for physics
 * steps, frames or seconds, and the callbacks write to locals of the test that the checks then
 * read.
 */
#include "actors/BallBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "actors/support/ActorPrefabs.h"
#include "actors/support/ActorWorld.h"
#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using actors_test::RefTo;
using handoff::BallBeh;
using handoff::HeroBehaviour;

namespace {

struct BallSetup {
    float flightSpeed = 50.0f; // one unit per physics step
    float destRadius = 1.0f;
    glm::vec3 spin{0.0f};
};

// The body is kinematic and without gravity, so it is the ball's own steps that move it. The
// collider starts disabled, which lets the tests see a flight switch it on. The trail's 60
// particles a second and 0.5 s lifetime are the numbers the trail test counts with.
nlohmann::json BallTree(const BallSetup& s) {
    return {
        {"name", "Ball"},
        {"components",
         {{{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}, {"useGravity", false}}}},
          {{"type", "SphereCollider"},
           {"enabled", false},
           {"fields", {{"isTrigger", true}, {"radius", 0.2}}}},
          {{"type", "ParticleEmitter"},
           {"fields", {{"emitting", false}, {"rateOverTime", 60.0}, {"lifetime", 0.5}, {"startSpeed", 0.0}}}},
          {{"type", "BallBeh"},
           {"fields",
            {{"flightSpeed", s.flightSpeed},
             {"destRadius", s.destRadius},
             {"collider", RefTo(".")},
             {"rb", RefTo(".")},
             {"particleSystem", RefTo(".")},
             {"randomRotationSpeed", {s.spin.x, s.spin.y, s.spin.z}}}}}}}};
}

class BallBehTests : public ::testing::Test {
protected:
    // May be called several times in one test; balls made earlier stay in the same world. The
    // position is set after the build, so the tree itself needs no place for it.
    BallBeh& MakeBall(const BallSetup& setup = {}, const glm::vec3& position = glm::vec3(0.0f)) {
        engine::GameObject& object = world.Build(BallTree(setup));
        object.GetTransform().SetPosition(position);
        return *object.GetComponent<BallBeh>();
    }
    // A hero component on a plain node, with none of the references a prefab would fill in. The
    // flight tests need it as the thrower argument, and its node name appears in the log line.
    HeroBehaviour& Thrower(const std::string& name = "Thrower") {
        return world.Node(name).AddComponent<HeroBehaviour>();
    }
    static engine::Collider& ColliderOf(BallBeh& ball) { return *ball.GetComponent<engine::Collider>(); }
    // Zero means that no glide is running on the ball's transform and none was left behind.
    static int TweensOn(BallBeh& ball) {
        return engine::tween::Manager().CountFor(engine::TweenTarget(ball.GetTransform()));
    }

    // GoogleTest makes a new fixture object for each test, so nodes and balls do not carry over
    // from one test to the next.
    actors_test::ActorWorld world;
};

// With the destination at z = 10 and one unit per step, the ball stands at z = 9 after step 9.
// That is exactly 1 away, so radius 1 arrives there, while 0.999 needs step 10. In the last case a
// step would be 1000 * 0.02 = 20 units, twice the way left, and must end on the destination.
TEST_F(BallBehTests, FliesStraightAtItsSpeedAndArrivesAtMostDestRadiusAway) {
    struct Case {
        const char* what;
        float speed; // units per second; 50 is one unit per step
        float destRadius;
        float startZ; // the destination stands at z = 10
        int arrivalStep;
    };
    const Case cases[] = {
        {"exactly destRadius away after a step counts as arrived", 50.0f, 1.0f, 0.0f, 9},
        {"just beyond destRadius flies one more step", 50.0f, 0.999f, 0.0f, 10},
        {"starting within destRadius arrives in the first step", 50.0f, 1.0f, 9.5f, 1},
        {"a step longer than the way left stops on the destination", 1000.0f, 0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BallBeh& ball = MakeBall({.flightSpeed = c.speed, .destRadius = c.destRadius}, {0, 0, c.startZ});
        engine::GameObject& dest = world.Node("Dest", {0, 0, 10});
        int arrivals = 0;
        // Both flags start as true, so the false expected below can only come from the callback
        // having run and seen the flight already ended.
        bool flyingInCallback = true;
        bool colliderInCallback = true;
        ball.StartFlight(Thrower(), dest.GetTransform(), [&] {
            ++arrivals;
            flyingInCallback = ball.IsInFlight();
            colliderInCallback = ColliderOf(ball).Enabled();
        });
        EXPECT_TRUE(ball.IsInFlight());
        EXPECT_TRUE(ColliderOf(ball).Enabled()) << "enemies must be able to take a flying ball";

        float expectedZ = c.startZ;
        for (int step = 1; step <= c.arrivalStep; ++step) {
            // Tested before each step, so an arrival even one step early fails; the check after
            // the loop catches a late one.
            EXPECT_EQ(arrivals, 0) << "before step " << step;
            world.PhysicsSteps(1);
            // The expected path stops at z = 10, because a step must not carry the ball past its
            // destination.
            expectedZ = std::min(expectedZ + c.speed * actors_test::ActorWorld::kFixedStep, 10.0f);
            EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(0, 0, expectedZ), 1e-4f);
        }
        EXPECT_EQ(arrivals, 1);
        EXPECT_FALSE(flyingInCallback) << "the callback may start the next flight";
        EXPECT_FALSE(colliderInCallback);
        const glm::vec3 restingAt = ball.GetTransform().Position();
        // Further steps must neither move the ball nor run the callback a second time. The
        // position is compared exactly, as nothing should write to it.
        world.PhysicsSteps(5);
        EXPECT_EQ(arrivals, 1);
        EXPECT_EQ(ball.GetTransform().Position(), restingAt) << "an ended flight does not move the ball";
    }
}

// At 25 units a second a step is 0.5, so four steps reach z = 2. The receiver then moves to the
// same z but x = 6, which makes the next step purely sideways, to x = 0.5. A ball still heading
// for the old place would go on along z.
TEST_F(BallBehTests, FollowsADestinationThatMoves) {
    BallBeh& ball = MakeBall({.flightSpeed = 25.0f, .destRadius = 0.5f}); // half a unit per step
    engine::Transform& dest = world.Node("Receiver", {0, 0, 10}).GetTransform();
    int arrivals = 0;
    ball.StartFlight(Thrower(), dest, [&] { ++arrivals; });
    world.PhysicsSteps(4);
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(0, 0, 2), 1e-4f);

    // The receiver steps aside: the next step heads for where it is now.
    dest.SetPosition({6, 0, 2});
    world.PhysicsSteps(1);
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(0.5f, 0, 2), 1e-4f);
    // About ten more steps bring the ball to x = 5.5, half a unit short of the receiver. The limit
    // of 40 ends the loop if it does not arrive.
    for (int i = 0; i < 40 && arrivals == 0; ++i)
        world.PhysicsSteps(1);
    EXPECT_EQ(arrivals, 1);
    EXPECT_LE(glm::distance(ball.GetTransform().Position(), dest.Position()), 0.5f);
}

TEST_F(BallBehTests, SpinsByItsRotationSpeedEveryStepAndKeepsTurningPastUpright) {
    // At 1 unit a second towards a point 100 away, the ball is still in flight after all 50 steps,
    // so the spin is not cut short by an arrival.
    BallBeh& ball = MakeBall({.flightSpeed = 1.0f, .destRadius = 0.1f, .spin = {200, 90, 0}});
    engine::Transform& dest = world.Node("Far", {0, 0, 100}).GetTransform();
    ball.StartFlight(Thrower(), dest, [] {});
    world.PhysicsSteps(1);
    // One step turns it by 200 * 0.02 = 4 degrees of pitch and 90 * 0.02 = 1.8 of yaw.
    EXPECT_LT(
        engine::AngleBetween(ball.GetTransform().LocalRotation(), engine::QuatFromEuler({4.0f, 1.8f, 0.0f})),
        0.01f);
    // 200°/s of pitch for one second goes over the top instead of stalling at 90°.
    world.PhysicsSteps(49);
    // Fifty steps add up to 200 and 90 degrees. Rotations are compared rather than Euler angles,
    // because past 90 degrees of pitch the same rotation can be written with different angles.
    EXPECT_LT(engine::AngleBetween(ball.GetTransform().LocalRotation(),
                                   engine::QuatFromEuler({200.0f, 90.0f, 0.0f})),
              0.05f);
}

TEST_F(BallBehTests, ANewFlightReTargetsAndDropsTheEarlierCallback) {
    BallBeh& ball = MakeBall();
    engine::Transform& first = world.Node("First", {0, 0, 10}).GetTransform();
    engine::Transform& second = world.Node("Second", {0, 0, -5}).GetTransform();
    std::vector<std::string> calls;
    ball.StartFlight(Thrower(), first, [&] { calls.push_back("first"); });
    // Three steps leave the ball at z = 3, still 7 from the first target, so its callback has not
    // run when the second flight starts. From there z = -4, within 1 of the second target, is
    // seven steps away, and 30 leave ample room.
    world.PhysicsSteps(3);
    ball.StartFlight(Thrower(), second, [&] { calls.push_back("second"); });
    world.PhysicsSteps(30);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_LE(glm::distance(ball.GetTransform().Position(), second.Position()), 1.0f);
}

TEST_F(BallBehTests, AnArrivalCallbackCanStartTheNextFlightAtOnce) {
    BallBeh& ball = MakeBall();
    HeroBehaviour& thrower = Thrower();
    engine::Transform& a = world.Node("A", {0, 0, 5}).GetTransform();
    engine::Transform& b = world.Node("B", {0, 0, 12}).GetTransform();
    std::vector<std::string> calls;
    // The second flight starts while the first one's callback is still running. The ball must
    // therefore have finished ending the first flight before it calls back, or that clean-up would
    // wipe out the new flight. The two legs take about 4 and 7 steps, well inside the 20 below.
    ball.StartFlight(thrower, a, [&] {
        calls.push_back("a");
        ball.StartFlight(thrower, b, [&] { calls.push_back("b"); });
    });
    world.PhysicsSteps(20);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(ball.IsInFlight());
}

TEST_F(BallBehTests, FlightsToFixedPointsReuseOneNodeAndWriteTheLogLine) {
    engine::LogCapture log;
    BallBeh& ball = MakeBall();
    HeroBehaviour& thrower = Thrower("Hero 3");
    int arrivals = 0;
    ball.StartFlight(thrower, glm::vec3(0, 0, 6), [&] { ++arrivals; });
    engine::Transform* node = ball.InnerTargetPoint();
    ASSERT_NE(node, nullptr);
    // The node's name is read from the node itself, so the test checks the form of the log line
    // without fixing what the ball calls its inner target.
    EXPECT_EQ(log.Count("StartFlight Hero 3 " + node->GetGameObject().Name()), 1);
    world.PhysicsSteps(10);
    ASSERT_EQ(arrivals, 1);

    ball.StartFlight(thrower, glm::vec3(4, 0, 0), [&] { ++arrivals; });
    // Comparing the pointers shows that the node was moved to the new point, not replaced by
    // another one.
    EXPECT_EQ(ball.InnerTargetPoint(), node) << "the same node serves every fixed-point flight";
    EXPECT_VEC3_NEAR(node->Position(), glm::vec3(4, 0, 0), 1e-6f);
    world.PhysicsSteps(20);
    EXPECT_EQ(arrivals, 2);
    EXPECT_LE(glm::distance(ball.GetTransform().Position(), glm::vec3(4, 0, 0)), 1.0f);
}

TEST_F(BallBehTests, StartFlightLogsThrowerAndDestinationNames) {
    engine::LogCapture log;
    BallBeh& ball = MakeBall();
    engine::Transform& target = world.Node("BallTargetPoint", {0, 0, 10}).GetTransform();
    ball.StartFlight(Thrower("Hero 1"), target, [] {});
    // The same log line as for a fixed point, here with the name of the caller's own node as the
    // destination.
    EXPECT_EQ(log.Count("StartFlight Hero 1 BallTargetPoint"), 1);
}

TEST_F(BallBehTests, StopFlightEndsWithoutTheCallbackAndSwitchesTheColliderOff) {
    BallBeh& ball = MakeBall();
    engine::Transform& dest = world.Node("Dest", {0, 0, 10}).GetTransform();
    int arrivals = 0;
    ball.StartFlight(Thrower(), dest, [&] { ++arrivals; });
    // Two steps put the ball at z = 2, well short of the destination. The last position check
    // expects it still there after 20 more steps.
    world.PhysicsSteps(2);
    ball.StopFlight();
    EXPECT_FALSE(ball.IsInFlight());
    EXPECT_FALSE(ColliderOf(ball).Enabled());
    EXPECT_EQ(ball.FlightDest(), &dest) << "the last destination is kept";
    world.PhysicsSteps(20);
    EXPECT_EQ(arrivals, 0);
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(0, 0, 2), 1e-4f);

    // The collider can also be switched by hand while no flight is running.
    ball.ForceSetColliderActive(true);
    EXPECT_TRUE(ColliderOf(ball).Enabled());
    ball.ForceSetColliderActive(false);
    EXPECT_FALSE(ColliderOf(ball).Enabled());
}

TEST_F(BallBehTests, ADisabledBallRunsNoFlightSteps) {
    BallBeh& ball = MakeBall();
    engine::Transform& dest = world.Node("Dest", {0, 0, 10}).GetTransform();
    int arrivals = 0;
    ball.StartFlight(Thrower(), dest, [&] { ++arrivals; });
    ball.SetEnabled(false);
    // Twenty steps would be more than the nine this flight needs, so staying at the origin shows
    // that the steps are skipped. Enabling the ball again resumes the same flight, with its
    // callback still in place.
    world.PhysicsSteps(20);
    EXPECT_EQ(ball.GetTransform().Position(), glm::vec3(0.0f));
    EXPECT_EQ(arrivals, 0);
    ball.SetEnabled(true);
    world.PhysicsSteps(20);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(BallBehTests, BindToNoneLeavesTheBallWhereItIsWithoutATween) {
    for (bool instantly : {true, false}) {
        SCOPED_TRACE(instantly ? "instantly" : "not instantly");
        BallBeh& ball = MakeBall();
        engine::Transform& holder = world.Node("Holder", {1, 2, 3}).GetTransform();
        ball.BindTo(&holder, true);
        // The holder moves after the bind and takes the ball along as its child. Letting go must
        // keep that world position, (4, 1, 7), and not the place where the ball was first bound.
        holder.SetPosition({4, 1, 7});
        holder.SetRotation(engine::QuatFromEuler({0, 90, 0}));
        ball.BindTo(nullptr, instantly);
        EXPECT_EQ(ball.GetTransform().Parent(), nullptr);
        EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(4, 1, 7), 1e-5f);
        EXPECT_EQ(TweensOn(ball), 0);
        // Half a second at 60 frames a second, longer than a glide lasts, so a tween started by
        // mistake would have shown itself.
        world.Frames(30);
        EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(4, 1, 7), 1e-5f);
    }
}

TEST_F(BallBehTests, BindToSnapsInstantlyOrGlidesInAThirdOfASecond) {
    BallBeh& snapped = MakeBall({}, {5, 5, 5});
    engine::Transform& spotA = world.Node("SpotA", {0, 1, 0}).GetTransform();
    spotA.SetRotation(engine::QuatFromEuler({0, 45, 0}));
    snapped.GetTransform().SetRotation(engine::QuatFromEuler({30, 0, 10}));
    snapped.BindTo(&spotA, true);
    EXPECT_EQ(snapped.GetTransform().Parent(), &spotA);
    EXPECT_EQ(snapped.GetTransform().LocalPosition(), glm::vec3(0.0f));
    // glm's quaternion constructor takes w first, so this is the identity. Ball and holder both
    // started with rotations of their own; identity here means that the ball has taken on the
    // holder's.
    EXPECT_LT(engine::AngleBetween(snapped.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0)), 1e-3f);

    BallBeh& glided = MakeBall({}, {5, 5, 5});
    engine::Transform& spotB = world.Node("SpotB", {0, 1, 0}).GetTransform();
    glided.BindTo(&spotB, false);
    EXPECT_EQ(glided.GetTransform().Parent(), &spotB);
    EXPECT_VEC3_NEAR(glided.GetTransform().Position(), glm::vec3(5, 5, 5), 1e-5f)
        << "the world pose is kept at first";
    world.RunFor(0.2);
    EXPECT_GT(glm::length(glided.GetTransform().LocalPosition()), 0.05f) << "still on its way after 0.2 s";
    // Together with the 0.2 s above this makes 0.35 s, just past the third of a second a glide
    // takes. The end position is compared exactly: the glide has to finish on the spot, not near
    // it.
    world.RunFor(0.15);
    EXPECT_EQ(glided.GetTransform().LocalPosition(), glm::vec3(0.0f));
    EXPECT_EQ(TweensOn(glided), 0);
    // Held: it moves with the holder from now on.
    spotB.SetPosition({2, 1, 9});
    EXPECT_VEC3_NEAR(glided.GetTransform().Position(), glm::vec3(2, 1, 9), 1e-5f);
}

TEST_F(BallBehTests, ABindDuringAGlideFirstPutsTheBallBackWhereThatGlideBegan) {
    BallBeh& ball = MakeBall({}, {0, 0, 0});
    engine::Transform& first = world.Node("First", {0, 0, 4}).GetTransform();
    engine::Transform& second = world.Node("Second", {3, 0, 0}).GetTransform();
    ball.BindTo(&first, false);
    world.RunFor(0.1);
    // Makes sure the ball has really left the origin; otherwise finding it back there after the
    // second bind would prove nothing.
    ASSERT_GT(ball.GetTransform().Position().z, 0.5f) << "the first glide is under way";
    ball.BindTo(&second, false);
    EXPECT_EQ(ball.GetTransform().Parent(), &second);
    // The new glide starts from the origin, where the first one began, and not from the point the
    // ball had reached in between. The 0.4 s that follow cover a full glide to the second holder.
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(0, 0, 0), 1e-4f);
    world.RunFor(0.4);
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), glm::vec3(3, 0, 0), 1e-5f);
}

TEST_F(BallBehTests, StartingAFlightCancelsARunningGlide) {
    BallBeh& ball = MakeBall();
    engine::Transform& spot = world.Node("Spot", {0, 0, 2}).GetTransform();
    engine::Transform& dest = world.Node("Dest", {0, 0, 20}).GetTransform();
    ball.BindTo(&spot, false);
    world.RunFor(0.1);
    // Let go first and then sent off, the same order a pass uses. The count is read after both
    // calls; a tween still alive then would compete with the flight steps for the ball's position.
    ball.BindTo(nullptr, false);
    ball.StartFlight(Thrower(), dest, [] {});
    EXPECT_EQ(TweensOn(ball), 0);
}

TEST_F(BallBehTests, TheTrailStopsEmittingButItsParticlesLiveOut) {
    BallBeh& ball = MakeBall();
    auto& trail = *ball.GetComponent<engine::ParticleEmitter>();
    ball.SetFxActive(true);
    EXPECT_TRUE(trail.IsEmitting());
    world.RunFor(0.25);
    // About 60 * 0.25 = 15 particles are born by now and none has reached its 0.5 s lifetime, so
    // the bound of 5 leaves plenty of room.
    const int alive = trail.ParticleCount();
    EXPECT_GT(alive, 5);
    ball.SetFxActive(false);
    EXPECT_FALSE(trail.IsEmitting());
    world.Frames(1);
    EXPECT_GT(trail.ParticleCount(), 0) << "particles in the air stay visible";
    EXPECT_LE(trail.ParticleCount(), alive) << "no new ones are born";
    // The youngest particle is at least one frame old by now, so another 0.5 s outlives them all.
    world.RunFor(0.5);
    EXPECT_EQ(trail.ParticleCount(), 0) << "each lives out its 0.5 s lifetime";
}

TEST_F(BallBehTests, HandedToPhysicsTheBodyFliesOnAndTheBallNoLongerMovesItself) {
    BallBeh& ball = MakeBall({.flightSpeed = 5.0f, .destRadius = 0.1f});
    engine::Transform& dest = world.Node("Dest", {0, 0, 10}).GetTransform();
    ball.StartFlight(Thrower(), dest, [] {});
    ball.StopFlight();
    ball.EnablePhysicMoving();
    auto& body = *ball.GetComponent<engine::Rigidbody>();
    EXPECT_TRUE(ball.IsPhysicMoving());
    EXPECT_FALSE(body.IsKinematic());
    EXPECT_TRUE(ColliderOf(ball).Enabled());
    // The body gets the flight speed as its velocity, pointing towards the destination, although
    // the flight was stopped before the hand-over.
    EXPECT_VEC3_NEAR(body.Velocity(), glm::vec3(0, 0, 5), 1e-5f);
    // Were the flight step still running, this speed would carry the ball ten times as far.
    ball.flightSpeed = 50.0f;
    ball.StartFlight(Thrower(), dest, [] {});
    // Ten steps are 0.2 s, so the body's 5 units a second give z = 1. Flight steps at the new
    // speed of 50 would give 10.
    world.PhysicsSteps(10);
    EXPECT_NEAR(ball.GetTransform().Position().z, 1.0f, 0.05f);
}

// The prefabs together, as a pass uses them: the thrower's clip releases the ball, it flies
// to the receiver's target point at the prefab's speed and glides into the receiver's spot;
// a defender standing in the lane takes it on the way.
class BallPrefabTests : public ::testing::Test {
protected:
    BallPrefabTests() { prefabs.Dispatcher(); }

    // Filled in by the callbacks in Throw. The frame numbers let a test time the flight alone,
    // without the part of the clip before the release.
    struct Pass {
        bool released = false;
        bool arrived = false;
        int releaseFrame = 0;
        int arrivalFrame = 0;
    };
    // Starts a throw from `from` whose release sends the ball to `to`, as the level does.
    void Throw(HeroBehaviour& from, HeroBehaviour& to, BallBeh& ball, Pass& pass) {
        // These callbacks run long after Throw has returned and refer to the objects passed in, so
        // the heroes, the ball and the Pass must outlive the throw.
        from.StartBallPassAnim([&] {
            pass.released = true;
            pass.releaseFrame = world.World().FrameCount();
            // The ball leaves the thrower's hand before it flies; as a child of the hand it would
            // still be carried along by the animation.
            ball.BindTo(nullptr, false);
            ball.StartFlight(from, *to.ballTargetPoint, [&] {
                pass.arrived = true;
                pass.arrivalFrame = world.World().FrameCount();
                ball.BindTo(to.GetBallSpot(), false);
            });
        });
    }

    // Must stay above `prefabs`, which is constructed from it: members are built in declaration
    // order and destroyed in reverse.
    actors_test::ActorWorld world;
    actors_test::ActorPrefabs prefabs{world};
};

TEST_F(BallPrefabTests, APassFliesToTheReceiverAndSettlesInItsHands) {
    HeroBehaviour& thrower = prefabs.Hero({0, 0, 0}, "Thrower");
    HeroBehaviour& receiver = prefabs.Hero({0, 0, 12}, "Receiver");
    thrower.Init([] {});
    receiver.Init([] {});
    BallBeh& ball = prefabs.Ball({0, 0, 0});
    ball.BindTo(thrower.GetBallSpot(), true);
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), thrower.GetBallSpot()->Position(), 1e-5f);

    Pass pass;
    Throw(thrower, receiver, ball, pass);
    // One frame at a time, so the loop stops in the frame of arrival, before the glide into the
    // hands has carried the ball far from the target point. The limit of 200 frames ends the test
    // if the release or the arrival does not come.
    for (int i = 0; i < 200 && !pass.arrived; ++i)
        world.Frames(1);
    ASSERT_TRUE(pass.released);
    ASSERT_TRUE(pass.arrived);
    // 30 units a second over about 11 units (12 between the heroes, one short of the target).
    const double seconds = (pass.arrivalFrame - pass.releaseFrame) / 60.0;
    // 11 units at 30 a second take about 0.37 s, or 22 frames. The range leaves room for the ball
    // starting from the hand and for arrivals being counted in whole frames.
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 0.45);
    EXPECT_LE(glm::distance(ball.GetTransform().Position(), receiver.GetBallTargetPoint()->Position()),
              1.0f + 1e-4f);
    EXPECT_FALSE(ball.GetComponent<engine::Collider>()->Enabled());

    // Just over the third of a second that the glide into the receiver's spot takes.
    world.RunFor(0.34);
    EXPECT_VEC3_NEAR(ball.GetTransform().Position(), receiver.GetBallSpot()->Position(), 1e-4f);
}

TEST_F(BallPrefabTests, ADefenderInTheLaneTakesTheFlyingBall) {
    HeroBehaviour& thrower = prefabs.Hero({0, 0, 0}, "Thrower");
    HeroBehaviour& receiver = prefabs.Hero({0, 0, 14}, "Receiver");
    thrower.Init([] {});
    receiver.Init([] {});
    // Half way along the 14 units between the heroes and 0.4 to the side, so the ball has to meet
    // the defender's volume and not its exact centre.
    handoff::EnemyBeh& defender = prefabs.Enemy({0.4f, 0, 7}, "Defender");
    int heroContacts = 0;
    int ballContacts = 0;
    defender.Init([&](handoff::EnemyBeh&, HeroBehaviour&) { ++heroContacts; },
                  [&](handoff::EnemyBeh&) { ++ballContacts; });
    BallBeh& ball = prefabs.Ball({0, 0, 0});
    ball.BindTo(thrower.GetBallSpot(), true);

    Pass pass;
    Throw(thrower, receiver, ball, pass);
    // Ends at the first contact or at an arrival, whichever comes first. The defender's callback
    // here only counts and does not stop the ball, so its position has to be read right after the
    // contact.
    for (int i = 0; i < 200 && ballContacts == 0 && !pass.arrived; ++i)
        world.Frames(1);
    EXPECT_EQ(ballContacts, 1) << "a ball at 30 units/s does not slip through the defender's volume";
    EXPECT_FALSE(pass.arrived);
    EXPECT_EQ(heroContacts, 0);
    // The contact has to happen around the defender at z = 7: not back near the thrower, and not
    // after the ball has passed well beyond.
    EXPECT_GT(ball.GetTransform().Position().z, 5.0f);
    EXPECT_LT(ball.GetTransform().Position().z, 7.5f);
}

} // namespace
