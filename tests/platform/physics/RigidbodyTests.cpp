/*
 * Exercises rigid bodies through whole fixed steps: kinematic move requests, free fall and rest,
 * pushing, explosions, collider gathering, layer filtering and repeatability. A test places
 * objects, steps the world by 0.02 s at a time, then compares transforms and velocities with
 * values worked out by hand. Single-scene tests use the fixture's world and its shared event log,
 * while table-driven ones build a separate headless world per row, so no body or contact carries
 * over from one row to the next. The last test runs one crowded scene twice through a helper that
 * flattens the outcome to bytes.
 */
#include "PhysicsTestWorld.h"
#include "platform/physics/PhysicsLayers.h"
#include "support/ExpectNear.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace engine;

namespace {

// Downward acceleration the free-fall test expects from a world whose gravity it leaves at the
// default.
constexpr float kG = 9.81f;

// Inherits the world, the object helpers and the event log. GoogleTest constructs a new fixture
// for each test, so the log starts empty every time.
class RigidbodyTests : public physics_testing::PhysicsTest {};

TEST_F(RigidbodyTests, KinematicMoveRequestsArriveAtTheNextStep) {
    GameObject& volume = Make("Volume", {3.0f, 0.0f, 0.0f});
    AddBox(volume, {0.5f, 0.5f, 0.5f}, true);
    Listen(volume);
    GameObject& hero = Make("Hero", {0.0f, 0.0f, 0.0f});
    auto& body = AddBody(hero, true);
    AddSphere(hero, 0.2f);
    // This step runs with the hero well clear of the volume: the box begins at x = 2.75 and the
    // sphere ends at x = 0.2. No report is logged yet, so the single event expected below has to
    // come from the move.
    StepPhysics();

    const glm::quat turned = QuatFromEuler({0.0f, 90.0f, 0.0f});
    body.MovePosition({3.0f, 0.0f, 0.0f});
    body.MoveRotation(turned);
    // Nothing moves until the step.
    ExpectNear(body.Position(), glm::vec3(0.0f), 0.0f);
    ExpectNear(hero.GetTransform().Position(), glm::vec3(0.0f), 0.0f);
    StepPhysics();
    ExpectNear(hero.GetTransform().Position(), {3.0f, 0.0f, 0.0f}, 1e-5f);
    EXPECT_LT(AngleBetween(hero.GetTransform().Rotation(), turned), 0.01f);
    // The volume saw the body at its new place in that same step.
    ASSERT_EQ(events.size(), 1u);
    // The log stamps a report with the step count at the moment it arrives, so equality here means
    // the report was not delayed to a later step.
    EXPECT_EQ(events[0].step, Physics().StepCount());
    // A request is used once: game code may move the object afterwards.
    hero.GetTransform().SetPosition({-1.0f, 0.0f, 0.0f});
    // A request that was still pending would pull the hero back to x = 3 in this step.
    StepPhysics();
    ExpectNear(hero.GetTransform().Position(), {-1.0f, 0.0f, 0.0f}, 1e-6f);
}

TEST_F(RigidbodyTests, ADynamicBodyFallsOneFixedStepAtATimeAndRestsOnTheGround) {
    Ground();
    GameObject& ball = Make("Ball", {0.0f, 3.0f, 0.0f});
    auto& body = AddBody(ball, false, 2.0f);
    AddSphere(ball, 0.5f);
    // Ten steps stay in free fall, since the ball starts with 2.5 of clearance. With n = 10 the
    // sum is 10 * 11 / 2 = 55, so the drop is 9.81 * 0.0004 * 55, about 0.216, and the speed is
    // 9.81 * 0.2 = 1.962. The mass of 2 must not show up in either.
    StepPhysics(10);
    // Semi-implicit Euler at 0.02 s: after n steps the drop is g dt² n(n+1)/2.
    EXPECT_NEAR(ball.GetTransform().Position().y, 3.0f - kG * physics_testing::kDt * physics_testing::kDt * 55.0f, 1e-4f);
    EXPECT_NEAR(body.Velocity().y, -kG * physics_testing::kDt * 10.0f, 1e-4f);
    // Three more seconds, while the fall itself takes about 0.7 s, leaving the rest for settling.
    // The centre then sits one radius above the floor's top face at y = 0.
    StepPhysics(150);
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02f);
    EXPECT_LT(glm::length(body.Velocity()), 0.05f);
}

// Small, thin shapes are the hard case here: a contact error that a large crate would hide is a
// visible part of a radius of 0.055.
TEST_F(RigidbodyTests, DroppedShapesComeToRestOnABoxNotInIt) {
    struct Row {
        const char* what;
        ColliderShape::Kind kind;
        glm::vec3 tilt; // Euler degrees
    } rows[] = {
        {"sphere", ColliderShape::Kind::Sphere, {0, 0, 0}},
        {"box", ColliderShape::Kind::Box, {90, 0, 0}},
        {"capsule lying", ColliderShape::Kind::Capsule, {90, 0, 0}},
        {"capsule lying across", ColliderShape::Kind::Capsule, {0, 0, 90}},
        {"capsule slanted", ColliderShape::Kind::Capsule, {60, 20, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing_support::HeadlessWorld local;
        World& w = local.World();
        GameObject& floor = w.CreateObject("Floor");
        floor.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
        floor.AddComponent<BoxCollider>().SetSize({60.0f, 1.0f, 60.0f});
        GameObject& o = w.CreateObject("Limb");
        // At a height of 0.3 every shape starts above the floor whatever its tilt, because the
        // longest half extent is about 0.25. The test therefore measures landing, not recovery
        // from an initial overlap.
        o.GetTransform().SetPosition({0.3f, 0.3f, 0.2f});
        o.GetTransform().SetRotation(QuatFromEuler(row.tilt));
        auto& body = o.AddComponent<Rigidbody>();
        Collider* collider = nullptr;
        if (row.kind == ColliderShape::Kind::Sphere) {
            auto& c = o.AddComponent<SphereCollider>();
            c.SetRadius(0.055f);
            collider = &c;
        } else if (row.kind == ColliderShape::Kind::Box) {
            auto& c = o.AddComponent<BoxCollider>();
            c.SetSize({0.11f, 0.48f, 0.11f});
            collider = &c;
        } else {
            auto& c = o.AddComponent<CapsuleCollider>();
            c.SetRadius(0.055f);
            c.SetHeight(0.48f);
            collider = &c;
        }
        for (int i = 0; i < 150; ++i)
            w.Step(physics_testing::kDt);
        // The lowest point of the world bounds is compared instead of the centre, so the check
        // holds for each shape in whatever orientation it settles. A negative value would mean it
        // has sunk in, a positive one that it hovers.
        EXPECT_NEAR(collider->GetBounds().min.y, 0.0f, 0.005f);
        EXPECT_LT(glm::length(body.Velocity()), 0.01f);
    }
}

TEST_F(RigidbodyTests, KinematicBodiesStillPushAfterAnIdleSpell) {
    Ground();
    GameObject& crate = Make("Crate", {0.0f, 0.25f, 0.0f});
    auto& crateBody = AddBody(crate, false);
    AddBox(crate, {0.5f, 0.5f, 0.5f});
    // With a half height of 0.25 the pusher spans y = 0.05 to 0.55, so it never touches the ground
    // and only the crate can be affected by it.
    GameObject& pusher = Make("Pusher", {-2.0f, 0.3f, 0.0f});
    auto& pusherBody = AddBody(pusher, true);
    AddBox(pusher, {0.5f, 0.5f, 0.5f});
    // Long enough for Bullet to put everything that does not move to sleep.
    StepPhysics(250);
    // The rest of the test proves nothing unless the crate really is asleep, hence an assertion
    // that stops here.
    ASSERT_TRUE(crateBody.IsSleeping());
    // Moves at 1 m/s. The faces meet when the pusher's centre reaches x = -0.5, at i = 75, so the
    // last 25 steps have to wake the crate and shove it about 0.5 along.
    for (int i = 1; i <= 100; ++i) {
        pusherBody.MovePosition({-2.0f + 0.02f * i, 0.3f, 0.0f});
        StepPhysics();
    }
    EXPECT_NEAR(pusher.GetTransform().Position().x, 0.0f, 1e-4f);
    // The pusher's front face ends at x = 0.25; the crate's back face must be beyond it.
    EXPECT_GT(crate.GetTransform().Position().x - 0.25f, 0.25f - 0.02f);
}

TEST_F(RigidbodyTests, AVelocitySetWhileKinematicCarriesIntoTheSimulation) {
    GameObject& ball = Make("Ball", {0.0f, 1.0f, 0.0f});
    auto& body = AddBody(ball, true);
    body.SetUseGravity(false);
    AddSphere(ball, 0.1f);
    body.SetVelocity({0.0f, 0.0f, 10.0f});
    // While the body is kinematic the velocity is only remembered; the exact comparison below
    // shows that it does not move the ball.
    StepPhysics(5);
    ExpectNear(ball.GetTransform().Position(), {0.0f, 1.0f, 0.0f}, 0.0f);
    body.SetIsKinematic(false);
    StepPhysics(5);
    // Five steps at 10 m/s cover 10 * 0.02 * 5 = 1. The unchanged velocity also shows that no
    // damping applies by default.
    ExpectNear(ball.GetTransform().Position(), {0.0f, 1.0f, 10.0f * physics_testing::kDt * 5.0f}, 1e-4f);
    ExpectNear(body.Velocity(), {0.0f, 0.0f, 10.0f}, 1e-4f);
}

// The explosion: linear falloff to zero at the radius, direction from the centre lowered
// by the upward modifier, a force over one step unless another mode is asked for.
TEST_F(RigidbodyTests, ExplosionForceFollowsTheUsualRule) {
    constexpr float kForce = 100.0f;
    constexpr float kMass = 2.0f;
    // Falloff is 1 - distance / radius, so "near" gives 1 - 1/5 = 0.8 and a velocity of 100 * 0.8
    // * 0.02 / 2 = 0.8. Impulse drops the step length, giving 40, and VelocityChange drops the
    // mass too, giving 80.
    struct Row {
        const char* what;
        glm::vec3 offset; // of the body from the centre
        float radius;
        float upwards;
        ForceMode mode;
        glm::vec3 expectedVelocity;
    } rows[] = {
        {"near", {1, 0, 0}, 5, 0, ForceMode::Force, {kForce * 0.8f * physics_testing::kDt / kMass, 0, 0}},
        {"half way", {0, 0, -2.5f}, 5, 0, ForceMode::Force, {0, 0, -kForce * 0.5f * physics_testing::kDt / kMass}},
        {"almost out", {0, 4.9f, 0}, 5, 0, ForceMode::Force, {0, kForce * 0.02f * physics_testing::kDt / kMass, 0}},
        {"at the radius", {5, 0, 0}, 5, 0, ForceMode::Force, {0, 0, 0}},
        {"beyond", {6, 0, 0}, 5, 0, ForceMode::Force, {0, 0, 0}},
        {"no radius: no falloff", {10, 0, 0}, 0, 0, ForceMode::Force, {kForce * physics_testing::kDt / kMass, 0, 0}},
        // Distance from the true centre, direction from one lowered by 1: 45° up.
        {"lifted",
         {1, 0, 0},
         5,
         1,
         ForceMode::Force,
         glm::vec3(1, 1, 0) / std::sqrt(2.0f) * (kForce * 0.8f * physics_testing::kDt / kMass)},
        {"impulse", {1, 0, 0}, 5, 0, ForceMode::Impulse, {kForce * 0.8f / kMass, 0, 0}},
        {"velocity change", {1, 0, 0}, 5, 0, ForceMode::VelocityChange, {kForce * 0.8f, 0, 0}},
    };
    // Kept away from the origin so that a distance or direction taken from the world origin would
    // give wrong results.
    const glm::vec3 centre(2.0f, 1.0f, -3.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing_support::HeadlessWorld local;
        World& w = local.World();
        GameObject& o = w.CreateObject("Body");
        o.GetTransform().SetPosition(centre + row.offset);
        auto& body = o.AddComponent<Rigidbody>();
        body.SetMass(kMass);
        body.SetUseGravity(false);
        o.AddComponent<SphereCollider>().SetRadius(0.1f);
        // Without gravity the body is still exactly at its offset after this step, so the
        // distances in the table hold when the blast is applied.
        w.Step(physics_testing::kDt);
        body.AddExplosionForce(kForce, centre, row.radius, row.upwards, row.mode);
        w.Step(physics_testing::kDt);
        ExpectNear(body.Velocity(), row.expectedVelocity, 1e-4f);
        // Applied once, not kept up.
        w.Step(physics_testing::kDt);
        // A force that stayed on would double the "near" result from 0.8 to 1.6 here.
        ExpectNear(body.Velocity(), row.expectedVelocity, 1e-4f);
    }
}

TEST_F(RigidbodyTests, KinematicBodiesIgnoreExplosionsEvenOnceTheyTurnDynamic) {
    GameObject& o = Make("Body", {1.0f, 0.0f, 0.0f});
    auto& body = AddBody(o, true);
    body.SetUseGravity(false);
    AddSphere(o, 0.1f);
    StepPhysics();
    // The body is well inside the radius, so a dynamic one would be pushed. Both forces must be
    // dropped at the call or by the next step, not stored until the switch to dynamic; the zero
    // tolerances below catch even a small remainder.
    body.AddExplosionForce(1000.0f, glm::vec3(0.0f), 5.0f, 0.0f);
    body.AddForce({1000.0f, 0.0f, 0.0f});
    StepPhysics();
    body.SetIsKinematic(false);
    StepPhysics(3);
    ExpectNear(o.GetTransform().Position(), {1.0f, 0.0f, 0.0f}, 0.0f);
    ExpectNear(body.Velocity(), glm::vec3(0.0f), 0.0f);
}

TEST_F(RigidbodyTests, ABodyGathersTheCollidersOfChildrenWithoutABodyOfTheirOwn) {
    GameObject& parent = Make("Parent", {0.0f, 5.0f, 0.0f});
    auto& parentBody = AddBody(parent, false, 3.0f);
    parentBody.SetUseGravity(false);
    GameObject& limb = Make("Limb", {1.0f, 0.0f, 0.0f}, &parent.GetTransform());
    auto& limbSphere = AddSphere(limb, 0.5f);
    GameObject& other = Make("Other", {-1.0f, 0.0f, 0.0f}, &parent.GetTransform());
    auto& otherBody = AddBody(other, true);
    auto& otherSphere = AddSphere(other, 0.5f);
    // The hand has no body and hangs two levels below the parent, so it must go to the nearest
    // body above it, that of "Other", and not to the topmost one.
    GameObject& hand = Make("Hand", {0.0f, -0.5f, 0.0f}, &other.GetTransform());
    auto& handBox = AddBox(hand, {0.2f, 0.2f, 0.2f});
    StepPhysics();
    EXPECT_EQ(limbSphere.AttachedRigidbody(), &parentBody);
    EXPECT_EQ(otherSphere.AttachedRigidbody(), &otherBody);
    EXPECT_EQ(handBox.AttachedRigidbody(), &otherBody);
    // Mass sits where the gathered collider is: only the limb counts for the parent.
    ExpectNear(parentBody.WorldCenterOfMass(), {1.0f, 5.0f, 0.0f}, 1e-5f);
    // 300 over the set mass of 3 gives 100: gathering colliders changes where the mass sits, not
    // how much there is.
    parentBody.AddForce({0.0f, 0.0f, 300.0f}, ForceMode::Impulse);
    StepPhysics();
    ExpectNear(parentBody.Velocity(), {0.0f, 0.0f, 100.0f}, 1e-3f);
}

TEST_F(RigidbodyTests, SolidContactsFollowTheLayerMatrix) {
    // The mixed Character and Ragdoll pair appears both ways round, since the outcome must not
    // depend on which of the two is the static floor.
    struct Row {
        int floorLayer;
        int crateLayer;
        bool rests;
    } rows[] = {
        {PhysicsLayer::Default, PhysicsLayer::Ragdoll, true},
        {PhysicsLayer::Character, PhysicsLayer::Ragdoll, false},
        {PhysicsLayer::Ragdoll, PhysicsLayer::Character, false},
        {PhysicsLayer::Character, PhysicsLayer::Character, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.floorLayer) + " under " + std::to_string(row.crateLayer));
        testing_support::HeadlessWorld local;
        World& w = local.World();
        GameObject& floor = w.CreateObject("Floor");
        floor.SetLayer(row.floorLayer);
        floor.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
        floor.AddComponent<BoxCollider>().SetSize({10.0f, 1.0f, 10.0f});
        GameObject& crate = w.CreateObject("Crate");
        crate.SetLayer(row.crateLayer);
        crate.GetTransform().SetPosition({0.0f, 0.5f, 0.0f});
        crate.AddComponent<Rigidbody>();
        crate.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
        // 1.2 s is enough to tell the outcomes apart: a crate that passes through falls about 7
        // units, far below -1, while one that is held rests at half its size, 0.25.
        for (int i = 0; i < 60; ++i)
            w.Step(physics_testing::kDt);
        float y = crate.GetTransform().Position().y;
        if (row.rests)
            EXPECT_NEAR(y, 0.25f, 0.02f);
        else
            EXPECT_LT(y, -1.0f);
    }
}

// Everything a run produces, as raw bytes: poses of every object, and the trigger log.
std::vector<unsigned char> RunPile(size_t& reports) {
    testing_support::HeadlessWorld local;
    World& w = local.World();
    std::vector<physics_testing::TriggerEvent> log;
    std::vector<GameObject*> objects;
    GameObject& ground = w.CreateObject("Ground");
    ground.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
    ground.AddComponent<BoxCollider>().SetSize({40.0f, 1.0f, 40.0f});
    GameObject& volume = w.CreateObject("Volume");
    volume.GetTransform().SetPosition({1.5f, 0.5f, 0.0f});
    volume.AddComponent<BoxCollider>().SetSize({0.2f, 1.0f, 4.0f});
    volume.GetComponent<BoxCollider>()->SetIsTrigger(true);
    volume.AddComponent<physics_testing::TriggerLog>().log = &log;
    // Six layers of four, alternating capsules and boxes. Position, tilt and mass all derive from
    // the index and not from a random source, so both runs start from identical input.
    for (int i = 0; i < 24; ++i) {
        GameObject& o = w.CreateObject("Piece" + std::to_string(i));
        o.GetTransform().SetPosition({0.3f * (i % 4) - 0.45f, 0.6f + 0.55f * (i / 4), 0.1f * (i % 3)});
        o.GetTransform().SetRotation(QuatFromEuler({7.0f * i, 13.0f * i, 0.0f}));
        o.AddComponent<Rigidbody>().SetMass(0.5f + 0.1f * i);
        if (i % 2)
            o.AddComponent<BoxCollider>().SetSize({0.3f, 0.25f, 0.35f});
        else
            o.AddComponent<CapsuleCollider>().SetRadius(0.12f);
        objects.push_back(&o);
    }
    GameObject& sweeper = w.CreateObject("Sweeper");
    sweeper.GetTransform().SetPosition({-3.0f, 0.4f, 0.0f});
    auto& sweeperBody = sweeper.AddComponent<Rigidbody>();
    sweeperBody.SetIsKinematic(true);
    sweeper.AddComponent<BoxCollider>().SetSize({0.4f, 0.8f, 3.0f});
    objects.push_back(&sweeper);
    // The sweeper travels from x = -3 to 2.97 and passes right through the volume, which spans x =
    // 1.4 to 1.6. It therefore enters and leaves within the run, besides shoving pieces along.
    for (int step = 0; step < 200; ++step) {
        sweeperBody.MovePosition({-3.0f + 0.03f * step, 0.4f, 0.0f});
        if (step == 60)
            objects[5]->GetComponent<Rigidbody>()->AddExplosionForce(300.0f, {0.0f, 0.0f, 0.0f}, 4.0f, 0.5f);
        w.Step(physics_testing::kDt);
    }
    reports = log.size();
    std::vector<unsigned char> bytes;
    auto append = [&](const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    };
    // The ground and the volume are left out, as nothing moves them. The sweeper was added last,
    // so the pieces keep their own index in this list.
    for (GameObject* o : objects) {
        glm::vec3 p = o->GetTransform().Position();
        glm::quat q = o->GetTransform().Rotation();
        append(&p, sizeof p);
        append(&q, sizeof q);
    }
    // Fields are appended one by one because the raw bytes of a whole event would include padding
    // and string pointers, which can differ between equal runs. The receiver is skipped: only the
    // volume has a log.
    for (const auto& e : log) {
        append(&e.enter, sizeof e.enter);
        append(&e.step, sizeof e.step);
        append(e.other.data(), e.other.size());
    }
    return bytes;
}

TEST_F(RigidbodyTests, AReplayedRunGivesBitIdenticalPosesAndReports) {
    size_t firstReports = 0, secondReports = 0;
    std::vector<unsigned char> first = RunPile(firstReports);
    std::vector<unsigned char> second = RunPile(secondReports);
    // The run is worth comparing: the sweeper and the pieces it pushed crossed the volume.
    EXPECT_GE(firstReports, 4u);
    // Must come before the byte comparison, which reads first.size() bytes from both buffers. A
    // differing number of reports would normally already show up here.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
}

} // namespace
