#include "PhysicsTestWorld.h"
#include "platform/physics/PhysicsLayers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace engine;
using physics_testing::TriggerEvent;

namespace {

// Disables another collider when it hears of anything entering.
class Disabler final : public Component {
    ENGINE_COMPONENT(Disabler)
public:
    Collider* target = nullptr;
    void OnTriggerEnter(Collider&) override { target->SetEnabled(false); }
};

class TriggerTests : public physics_testing::PhysicsTest {
protected:
    // A kinematic mover with a solid sphere, walking through a static trigger box.
    void SetUpWalkThrough() {
        GameObject& volume = Make("Volume", {0.0f, 0.0f, 0.0f});
        AddBox(volume, {1.0f, 1.0f, 1.0f}, true);
        Listen(volume);
        GameObject& walker = Make("Walker", {0.0f, 0.0f, -2.0f});
        walkerBody = &AddBody(walker, true);
        AddSphere(walker, 0.25f);
    }
    void WalkTo(float z) {
        walkerBody->MovePosition({0.0f, 0.0f, z});
        StepPhysics();
    }
    Rigidbody* walkerBody = nullptr;
};

TEST_F(TriggerTests, EnterAndExitArriveOncePerOverlapInsideTheFixedStep) {
    SetUpWalkThrough();
    StepPhysics();
    EXPECT_TRUE(events.empty());
    // In, stay for a few steps, out, and in again: two overlaps, two pairs of reports.
    for (float z : {-0.5f, 0.0f, 0.1f, 0.2f, 2.0f, 2.0f, 0.3f, 0.3f, -3.0f})
        WalkTo(z);
    ASSERT_EQ(events.size(), 4u);
    const bool order[] = {true, false, true, false};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].enter, order[i]) << i;
        EXPECT_EQ(events[i].receiver, "Volume");
        EXPECT_EQ(events[i].other, "Walker");
        EXPECT_TRUE(events[i].inFixedStep);
    }
    // From the step in which the overlap begins or ends.
    EXPECT_EQ(events[0].step, 2u);
    EXPECT_EQ(events[1].step, 6u);
    EXPECT_EQ(events[2].step, 8u);
}

TEST_F(TriggerTests, TwoTriggersReportToBothObjectsWithTheOtherCollider) {
    GameObject& a = Make("A", {0.0f, 0.0f, 0.0f});
    AddBody(a, true);
    AddSphere(a, 0.5f, true);
    Listen(a);
    GameObject& b = Make("B", {3.0f, 0.0f, 0.0f});
    auto& bodyB = AddBody(b, true);
    AddBox(b, {1.0f, 1.0f, 1.0f}, true);
    Listen(b);
    StepPhysics();
    bodyB.MovePosition({0.8f, 0.0f, 0.0f});
    StepPhysics();
    EXPECT_EQ(Count(true, "A", "B"), 1);
    EXPECT_EQ(Count(true, "B", "A"), 1);
    bodyB.MovePosition({3.0f, 0.0f, 0.0f});
    StepPhysics(3);
    EXPECT_EQ(Count(false, "A", "B"), 1);
    EXPECT_EQ(Count(false, "B", "A"), 1);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(TriggerTests, ASolidColliderGetsNoReportsOfItsOwn) {
    SetUpWalkThrough();
    Listen(walkerBody->GetGameObject());
    WalkTo(0.0f);
    WalkTo(3.0f);
    EXPECT_EQ(Count(true, "Volume", "Walker"), 1);
    EXPECT_EQ(Count(false, "Volume", "Walker"), 1);
    EXPECT_EQ(events.size(), 2u);
}

// Every way of taking a collider out of the world ends its overlaps silently, and it
// enters again once it is back (unless it is gone for good).
TEST_F(TriggerTests, ACollidersRemovalEndsItsOverlapsWithoutReports) {
    enum class Removal {
        DisableWalkerCollider,
        DisableVolumeCollider,
        DeactivateWalker,
        DeactivateVolumeParent,
        DestroyWalker
    };
    for (Removal removal :
         {Removal::DisableWalkerCollider, Removal::DisableVolumeCollider, Removal::DeactivateWalker,
          Removal::DeactivateVolumeParent, Removal::DestroyWalker}) {
        SCOPED_TRACE(static_cast<int>(removal));
        testing_support::HeadlessWorld local;
        World& w = local.World();
        std::vector<TriggerEvent> log;
        GameObject& parent = w.CreateObject("Parent");
        GameObject& volume = w.CreateObject("Volume");
        volume.GetTransform().SetParent(&parent.GetTransform());
        auto& box = volume.AddComponent<BoxCollider>();
        box.SetIsTrigger(true);
        volume.AddComponent<physics_testing::TriggerLog>().log = &log;
        GameObject& walker = w.CreateObject("Walker");
        walker.AddComponent<Rigidbody>().SetIsKinematic(true);
        auto& sphere = walker.AddComponent<SphereCollider>();
        w.Step(kStep);
        ASSERT_EQ(log.size(), 1u);
        switch (removal) {
        case Removal::DisableWalkerCollider:
            sphere.SetEnabled(false);
            break;
        case Removal::DisableVolumeCollider:
            box.SetEnabled(false);
            break;
        case Removal::DeactivateWalker:
            walker.SetActive(false);
            break;
        case Removal::DeactivateVolumeParent:
            parent.SetActive(false);
            break;
        case Removal::DestroyWalker:
            Destroy(walker);
            break;
        }
        for (int i = 0; i < 3; ++i)
            w.Step(kStep);
        EXPECT_EQ(log.size(), 1u) << "no exit";
        switch (removal) {
        case Removal::DisableWalkerCollider:
            sphere.SetEnabled(true);
            break;
        case Removal::DisableVolumeCollider:
            box.SetEnabled(true);
            break;
        case Removal::DeactivateWalker:
            walker.SetActive(true);
            break;
        case Removal::DeactivateVolumeParent:
            parent.SetActive(true);
            break;
        case Removal::DestroyWalker:
            break;
        }
        w.Step(kStep);
        EXPECT_EQ(log.size(), removal == Removal::DestroyWalker ? 1u : 2u);
        if (log.size() == 2) {
            EXPECT_TRUE(log[1].enter);
        }
    }
}

TEST_F(TriggerTests, ACallbackThatDisablesTheOtherColliderStopsTheRestOfItsReports) {
    // Both are triggers: A's report disables B's collider, so B's own enter never arrives.
    GameObject& a = Make("A", {0.0f, 0.0f, 0.0f});
    AddBody(a, true);
    auto& sa = AddSphere(a, 0.5f, true);
    GameObject& b = Make("B", {0.5f, 0.0f, 0.0f});
    AddBody(b, true);
    auto& sb = AddSphere(b, 0.5f, true);
    // Whichever side is reported first records it, then disables the other.
    Listen(a);
    Listen(b);
    a.AddComponent<Disabler>().target = &sb;
    b.AddComponent<Disabler>().target = &sa;
    StepPhysics(2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].receiver, "A");
    EXPECT_FALSE(sb.Enabled());
    EXPECT_TRUE(sa.Enabled());
}

TEST_F(TriggerTests, StaticPairsAndTheSameBodysCollidersAreNotReported) {
    // A static trigger touching a static solid (the floor), and a trigger child of a body
    // touching that body's own solid collider.
    Ground();
    GameObject& plate = Make("Plate", {0.0f, 0.0f, 0.0f});
    AddBox(plate, {1.0f, 0.2f, 1.0f}, true);
    Listen(plate);
    GameObject& hero = Make("Hero", {5.0f, 1.0f, 0.0f});
    AddBody(hero, true);
    AddBox(hero, {1.0f, 1.0f, 1.0f});
    GameObject& sensor = Make("Sensor", {0.0f, 0.0f, 0.0f}, &hero.GetTransform());
    AddSphere(sensor, 0.6f, true);
    Listen(sensor);
    StepPhysics(2);
    EXPECT_EQ(Count(true, "Plate", "Ground"), 0);
    EXPECT_EQ(Count(true, "Sensor", "Hero"), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(TriggerTests, TheLayerMatrixDecidesWhichTriggersReport) {
    struct Row {
        int volumeLayer;
        int walkerLayer;
        bool reported;
    } rows[] = {
        {PhysicsLayer::Default, PhysicsLayer::Default, true},
        {PhysicsLayer::Character, PhysicsLayer::Default, true},   // the ball in an enemy's volume
        {PhysicsLayer::Character, PhysicsLayer::Character, true}, // a hero in a hero's volume
        {PhysicsLayer::Character, PhysicsLayer::Ragdoll, false},  // a bone in a character's volume
        {PhysicsLayer::Ragdoll, PhysicsLayer::Character, false},
        {PhysicsLayer::Ragdoll, PhysicsLayer::Ragdoll, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.volumeLayer) + " vs " + std::to_string(row.walkerLayer));
        testing_support::HeadlessWorld local;
        World& w = local.World();
        std::vector<TriggerEvent> log;
        GameObject& volume = w.CreateObject("Volume");
        volume.SetLayer(row.volumeLayer);
        volume.AddComponent<BoxCollider>().SetIsTrigger(true);
        volume.AddComponent<physics_testing::TriggerLog>().log = &log;
        GameObject& walker = w.CreateObject("Walker");
        walker.SetLayer(row.walkerLayer);
        walker.AddComponent<Rigidbody>().SetIsKinematic(true);
        walker.AddComponent<SphereCollider>();
        w.Step(kStep);
        EXPECT_EQ(log.size(), row.reported ? 1u : 0u);
    }
}

TEST_F(TriggerTests, ALayerSwitchedOffAtRunTimeEndsTheOverlap) {
    SetUpWalkThrough();
    WalkTo(0.0f);
    ASSERT_EQ(events.size(), 1u);
    Physics().SetLayersCollide(PhysicsLayer::Default, PhysicsLayer::Default, false);
    StepPhysics();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].enter);
}

// An object moved to a layer that does not meet the volume's, standing still inside it: the
// collider takes its object's new layer at the next step, which ends the overlap, and takes the
// old one back after a while on the other.
TEST_F(TriggerTests, AnObjectPutOnAnotherLayerAtRunTimeLeavesAndReentersTheVolume) {
    Physics().SetLayersCollide(PhysicsLayer::Default, PhysicsLayer::Ragdoll, false);
    SetUpWalkThrough();
    WalkTo(0.0f);
    ASSERT_EQ(Count(true, "Volume", "Walker"), 1);
    GameObject& walker = walkerBody->GetGameObject();
    walker.SetLayer(PhysicsLayer::Ragdoll);
    StepPhysics();
    EXPECT_EQ(Count(false, "Volume", "Walker"), 1);
    StepPhysics(3);
    walker.SetLayer(PhysicsLayer::Default);
    StepPhysics();
    EXPECT_EQ(Count(true, "Volume", "Walker"), 2);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(TriggerTests, ASphereResizedAtRunTimeReachesFartherFromTheNextStep) {
    GameObject& volume = Make("Volume", {0.0f, 0.0f, 0.0f});
    AddBody(volume, true);
    auto& sphere = AddSphere(volume, 0.5f, true);
    Listen(volume);
    GameObject& post = Make("Post", {1.5f, 0.0f, 0.0f});
    AddBody(post, true);
    AddBox(post, {0.2f, 0.2f, 0.2f});
    StepPhysics();
    EXPECT_TRUE(events.empty());
    sphere.SetRadius(1.45f);
    StepPhysics();
    EXPECT_EQ(Count(true, "Volume", "Post"), 1);
    sphere.SetRadius(1.0f);
    StepPhysics();
    EXPECT_EQ(Count(false, "Volume", "Post"), 1);
}

TEST_F(TriggerTests, ChildCollidersMovedByGameCodeAreSyncedBeforeTheStep) {
    // The kinematic body stays put; only its child is moved, directly.
    GameObject& volume = Make("Volume", {2.0f, 0.0f, 0.0f});
    AddBox(volume, {0.5f, 0.5f, 0.5f}, true);
    Listen(volume);
    GameObject& holder = Make("Holder", {0.0f, 0.0f, 0.0f});
    AddBody(holder, true);
    GameObject& arm = Make("Arm", {0.0f, 0.0f, 0.0f}, &holder.GetTransform());
    AddSphere(arm, 0.1f);
    StepPhysics();
    arm.GetTransform().SetLocalPosition({2.0f, 0.0f, 0.0f});
    StepPhysics();
    EXPECT_EQ(Count(true, "Volume", "Arm"), 1);
}

// Stands in for a lazy animator: when a pose it owes is read, it writes what it owes, and here
// that moves another object once.
class MovesAnotherWhenRead final : public LazyPoseWriter {
public:
    Transform* moved = nullptr;
    glm::vec3 to{0.0f};
    void PoseReadersChanged() override {}
    void WriteOwedPoses() override {
        if (!moved) return;
        Transform* t = moved;
        moved = nullptr;
        t->SetPosition(to);
    }
};

// The physics looks only at the colliders whose transforms went out of date, yet it must find
// what a look at every collider in id order finds: here reading the first collider's pose after
// the write-back (its body moved) has an animator write the poses it owed, which moves a later
// collider into a volume. That collider is synced in the same step, so the volume hears of it
// from this step, not from the next.
TEST_F(TriggerTests, AColliderMovedWhileTheSyncReadsAnEarlierOneIsSyncedInTheSameStep) {
    GameObject& carrier = Make("Carrier", {0.0f, 0.0f, 0.0f});
    Rigidbody& carrierBody = AddBody(carrier, true);
    GameObject& hand = Make("Hand", {0.0f, 1.0f, 0.0f}, &carrier.GetTransform());
    AddSphere(hand, 0.1f);
    MovesAnotherWhenRead writer;
    carrier.GetTransform().SetLazyWriter(&writer);
    GameObject& volume = Make("Volume", {5.0f, 0.0f, 0.0f});
    AddBox(volume, {1.0f, 1.0f, 1.0f}, true);
    Listen(volume);
    GameObject& runner = Make("Runner", {0.0f, 0.0f, -5.0f});
    AddBody(runner, true);
    AddSphere(runner, 0.25f);
    StepPhysics(2);
    ASSERT_TRUE(events.empty());

    hand.GetTransform().SetPoseOwed(true);
    writer.moved = &runner.GetTransform();
    writer.to = {5.0f, 0.0f, 0.0f};
    carrierBody.MovePosition({0.1f, 0.0f, 0.0f});
    const uint64_t step = PhysicsWorld::Current().StepCount() + 1;
    StepPhysics();
    ASSERT_EQ(writer.moved, nullptr) << "the hand's pose was not read in the step";
    ASSERT_EQ(Count(true, "Volume", "Runner"), 1);
    EXPECT_EQ(events[0].step, step);
    carrier.GetTransform().SetLazyWriter(nullptr);
}

// The ball flies by moving its node, 0.8 units per step at 40 units/s, through a trigger
// plate 0.05 thick. Every start phase of the step must be caught exactly once; a ball
// passing just beside the plate must never be.
TEST_F(TriggerTests, AFastSphereIsCaughtByAThinPlateOnItsPathAndNeverBesideIt) {
    constexpr float kSpeed = 40.0f;
    constexpr float kRadius = 0.11f;
    constexpr int kPhases = 200;
    constexpr float kPlateHalfWidth = 0.5f;
    // Gaps between the sphere's surface and the plate's side edge, for the balls beside it.
    const float besideGaps[] = {0.01f, 0.02f, 0.05f};
    constexpr float kLaneSpacing = 3.0f;

    int lane = 0;
    auto addLane = [&](float phase, float offsetX, const std::string& tag) {
        float x = lane++ * kLaneSpacing;
        GameObject& plate = Make("Plate" + tag, {x, 0.0f, 0.0f});
        AddBody(plate, true);
        AddBox(plate, {2.0f * kPlateHalfWidth, 1.0f, 0.05f}, true);
        Listen(plate);
        GameObject& ball = Make("Ball" + tag, {x + offsetX, 0.0f, -2.0f + phase});
        AddBody(ball, true);
        AddSphere(ball, kRadius);
        ball.AddComponent<physics_testing::NodeMover>().perStep = {0.0f, 0.0f, kSpeed * kStep};
    };
    for (int i = 0; i < kPhases; ++i)
        addLane(kSpeed * kStep * i / kPhases, 0.0f, "Hit" + std::to_string(i));
    for (int i = 0; i < kPhases; ++i) {
        float gap = besideGaps[i % 3];
        float side = (i % 2 == 0) ? 1.0f : -1.0f;
        addLane(kSpeed * kStep * i / kPhases, side * (kPlateHalfWidth + kRadius + gap),
                "Miss" + std::to_string(i));
    }
    StepPhysics(8);

    int caught = 0, falseHits = 0;
    for (int i = 0; i < kPhases; ++i) {
        std::string hit = std::to_string(i);
        int enters = Count(true, "PlateHit" + hit, "BallHit" + hit);
        int exits = Count(false, "PlateHit" + hit, "BallHit" + hit);
        EXPECT_EQ(enters, 1) << "phase " << i;
        EXPECT_EQ(exits, 1) << "phase " << i;
        caught += enters == 1 ? 1 : 0;
        falseHits += Count(true, "PlateMiss" + hit, "BallMiss" + hit);
    }
    EXPECT_EQ(caught, kPhases);
    EXPECT_EQ(falseHits, 0);
    // Each plate heard only of its own ball.
    for (const auto& e : events)
        EXPECT_EQ(e.receiver.substr(5), e.other.substr(4));
}

// Whatever its speed, a sphere crossing a thin plate is reported exactly once: fast movers
// are swept, slow ones (under half their radius a step) are seen in passing by the pose test.
TEST_F(TriggerTests, SpheresOfEverySpeedCrossAThinPlateExactlyOnce) {
    struct Row {
        float radius;
        float perStep;
    } rows[] = {
        {0.11f, 0.8f},  // the ball at 40 units/s
        {0.11f, 0.05f}, // just under the sweep threshold
        {0.11f, 0.06f}, // just over it
        {0.5f, 0.24f},  // a walker, under
        {0.5f, 0.26f},  // over
        {0.5f, 1.2f},   // more than its own width a step
    };
    int lane = 0;
    std::vector<std::pair<physics_testing::NodeMover*, float>> movers;
    for (const Row& row : rows)
        for (int phase = 0; phase < 10; ++phase, ++lane) {
            float x = 4.0f * lane;
            GameObject& plate = Make("Plate" + std::to_string(lane), {x, 0.0f, 0.0f});
            AddBox(plate, {1.0f, 1.0f, 0.05f}, true);
            Listen(plate);
            GameObject& mover = Make("Mover" + std::to_string(lane),
                                     {x, 0.0f, -row.radius - 0.03f - row.perStep * phase / 10.0f});
            AddBody(mover, true);
            AddSphere(mover, row.radius);
            movers.emplace_back(&mover.AddComponent<physics_testing::NodeMover>(), row.perStep);
        }
    // Seen standing first, then off.
    StepPhysics();
    for (auto& [mover, perStep] : movers)
        mover->perStep = {0.0f, 0.0f, perStep};
    StepPhysics(60);
    for (int i = 0; i < lane; ++i) {
        std::string n = std::to_string(i);
        EXPECT_EQ(Count(true, "Plate" + n, "Mover" + n), 1) << "lane " << i;
        EXPECT_EQ(Count(false, "Plate" + n, "Mover" + n), 1) << "lane " << i;
    }
}

TEST_F(TriggerTests, AMovingTriggerSweepsOverAThinSolidItPasses) {
    GameObject& wall = Make("Wall", {0.0f, 0.0f, 0.0f});
    AddBody(wall, true);
    AddBox(wall, {1.0f, 1.0f, 0.02f});
    GameObject& sensor = Make("Sensor", {0.0f, 0.0f, -0.45f});
    auto& body = AddBody(sensor, true);
    AddSphere(sensor, 0.1f, true);
    Listen(sensor);
    StepPhysics();
    body.MovePosition({0.0f, 0.0f, 0.45f});
    StepPhysics();
    EXPECT_EQ(Count(true, "Sensor", "Wall"), 1);
    EXPECT_EQ(Count(false, "Sensor", "Wall"), 1);
}

// The trigger pass keeps a pair's answer while neither collider was given a new pose. Here the
// bounds of the two touch in every pose, so the pair is looked at in every step: only the shapes'
// own test tells the poses apart, and it must run again whichever of the two moves or turns.
TEST_F(TriggerTests, APairWhoseBoundsStayTouchingIsTestedAgainWhenEitherMovesOrTurns) {
    struct Case {
        const char* what;
        bool triggerMoves;
        bool turns; // a bar turns about its centre; else a sphere moves along a diagonal
    };
    const Case cases[] = {
        {"the trigger moves", true, false},
        {"the solid moves", false, false},
        {"the trigger turns", true, true},
        {"the solid turns", false, true},
    };
    // Two spheres of radius 1 on a diagonal: their bounds overlap at both distances, the spheres
    // only at the nearer one. A bar 4 long turned +45 or -45 degrees has the same bounds either
    // way; a small sphere beside it is reached only by the bar at +45.
    const glm::vec3 apart(1.6f, 1.6f, 0.0f), touching(1.3f, 1.3f, 0.0f), besideBar(1.0f, 0.9f, 0.0f);
    const glm::quat reaching = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1));
    const glm::quat away = glm::angleAxis(glm::radians(-45.0f), glm::vec3(0, 0, 1));
    std::vector<Rigidbody*> movers;
    std::vector<glm::vec3> origins;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const glm::vec3 origin(0.0f, 0.0f, 100.0f * static_cast<float>(i));
        GameObject& fixed = Make("Fixed" + std::to_string(i), c.turns ? origin + besideBar : origin);
        GameObject& mover = Make("Mover" + std::to_string(i), c.turns ? origin : origin + apart);
        AddBody(fixed, true);
        movers.push_back(&AddBody(mover, true));
        origins.push_back(origin);
        if (c.turns) {
            mover.GetTransform().SetLocalRotation(away);
            AddBox(mover, {4.0f, 0.2f, 0.2f}, c.triggerMoves);
            AddSphere(fixed, 0.3f, !c.triggerMoves);
        } else {
            AddSphere(mover, 1.0f, c.triggerMoves);
            AddSphere(fixed, 1.0f, !c.triggerMoves);
        }
        Listen(c.triggerMoves ? mover : fixed);
    }
    auto pose = [&](bool near) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].turns)
                movers[i]->MoveRotation(near ? reaching : away);
            else
                movers[i]->MovePosition(origins[i] + (near ? touching : apart));
        }
        StepPhysics(2);
    };
    StepPhysics(2);
    pose(true);
    pose(false);
    pose(true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string mover = "Mover" + std::to_string(i), fixed = "Fixed" + std::to_string(i);
        const std::string& trigger = cases[i].triggerMoves ? mover : fixed;
        const std::string& other = cases[i].triggerMoves ? fixed : mover;
        EXPECT_EQ(Count(true, trigger, other), 2);
        EXPECT_EQ(Count(false, trigger, other), 1);
    }
}

} // namespace
