/*
 * Builds heroes from the prefab and checks running, catching, throwing, contact between heroes and
 * the ragdoll switch. Two clocks matter: movement and contacts are checked after PhysicsSteps,
 * while a throw is awaited with Frames, since it ends when its clip signals. That end also queues
 * work on the dispatcher, which a later frame drains, so the fixture creates the dispatcher before
 * any hero. Heroes made by the Hero helper share the fixture's world and stay in it until the test
 * ends.
 */
#include "actors/BallBeh.h"
#include "actors/CharacterAnimBeh.h"
#include "actors/CollisionTriggerBeh.h"
#include "actors/HeroBehaviour.h"
#include "actors/RagdollController.h"
#include "actors/support/ActorPrefabs.h"
#include "actors/support/ActorWorld.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <gtest/gtest.h>

using actors_test::ActorPrefabs;
using handoff::CharacterAnimBeh;
using handoff::HeroBehaviour;
using AnimType = CharacterAnimBeh::AnimType;

namespace {

class HeroBehaviourTests : public ::testing::Test {
protected:
    // The throw test dereferences MainThreadDispatcher::Instance(), so a dispatcher has to exist
    // by then. Prefabs is already built when this body runs.
    HeroBehaviourTests() { prefabs.Dispatcher(); }

    // A hero wired as the level does it, counting its other-hero contacts.
    HeroBehaviour& Hero(const glm::vec3& position, int* contacts = nullptr,
                        const std::string& name = "Hero") {
        HeroBehaviour& hero = prefabs.Hero(position, name);
        // The pointer is captured by value, so the counter it names must outlive the stepping.
        // Without a counter the callback does nothing.
        hero.Init([contacts] {
            if (contacts) ++*contacts;
        });
        return hero;
    }
    static AnimType Anim(HeroBehaviour& hero) { return hero.animBeh->GetCurrentAnim(); }
    // Frames until `done`; fails the test after five seconds.
    void FramesUntil(const std::function<bool()>& done) {
        // The condition is tested before each frame, so the loop stops right after the frame that
        // fulfils it and a condition already true costs no frame. The test of the dispatcher's
        // queue depends on this, as one more frame would drain it.
        for (int i = 0; i < 300 && !done(); ++i)
            world.Frames(1);
        ASSERT_TRUE(done());
    }

    actors_test::ActorWorld world;
    ActorPrefabs prefabs{world};
};

TEST_F(HeroBehaviourTests, ARunningHeroMovesSpeedTimesTheStepAlongZWhateverItFaces) {
    struct Case {
        const char* what;
        float speed;
        float yaw;
        bool running;
        float expectedStep;
    };
    const Case cases[] = {
        {"5 units/s: 0.1 a step", 5.0f, 0.0f, true, 0.1f},
        {"facing backwards still runs toward +z", 5.0f, 180.0f, true, 0.1f},
        {"facing sideways at 6 units/s", 6.0f, 90.0f, true, 0.12f},
        {"not running: no move whatever the speed", 9.0f, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroBehaviour& hero = Hero({2, 0, 1});
        hero.speed = c.speed;
        // The rotation is set before the run starts, and the expected position changes in z alone
        // for each yaw.
        hero.GetTransform().SetRotation(engine::QuatFromEuler({0, c.yaw, 0}));
        if (c.running) hero.StartRunning();
        world.PhysicsSteps(10);
        EXPECT_VEC3_NEAR(hero.GetTransform().Position(), glm::vec3(2, 0, 1 + 10 * c.expectedStep), 1e-4f);
        EXPECT_EQ(hero.IsRunning(), c.running);
    }
}

TEST_F(HeroBehaviourTests, RunningAndStoppingPlayTheirAnimationsButTheFlagAloneDoesNot) {
    HeroBehaviour& hero = Hero({0, 0, 0});
    EXPECT_FALSE(hero.IsRunning()) << "waiting at creation";
    hero.StartRunning();
    EXPECT_TRUE(hero.IsRunning());
    EXPECT_EQ(Anim(hero), AnimType::RunBall);
    hero.StopRunning();
    EXPECT_FALSE(hero.IsRunning());
    EXPECT_EQ(Anim(hero), AnimType::Idle2);

    // The flag drives the movement and StartRunning adds the animation, so a hero can slide
    // forward while its idle animation plays.
    hero.SetIsRunning(true);
    EXPECT_EQ(Anim(hero), AnimType::Idle2) << "writing the flag leaves the animation alone";
    world.PhysicsSteps(5);
    // At the prefab's 6 units/s five steps cover 5 * 0.12 = 0.6.
    EXPECT_GT(hero.GetTransform().Position().z, 0.5f);
    hero.SetIsRunning(false);
    const float z = hero.GetTransform().Position().z;
    world.PhysicsSteps(5);
    // Exact equality is meant: a hero that is not running must not have its z changed at all, even
    // by a rounding error.
    EXPECT_EQ(hero.GetTransform().Position().z, z);
}

// A catch on the run: the body keeps the run's pace from the catch on, the run's animation
// waits for catchSeconds (20 steps of 0.02 s); a throw or a stop asked meanwhile cancels it.
TEST_F(HeroBehaviourTests, ACatchPlaysOnTheRunBeforeTheRunsAnimationTakesOver) {
    HeroBehaviour& hero = Hero({0, 0, 0});
    hero.CatchThenRun();
    EXPECT_TRUE(hero.IsRunning());
    EXPECT_EQ(Anim(hero), AnimType::Catch);
    world.PhysicsSteps(19);
    EXPECT_EQ(Anim(hero), AnimType::Catch) << "still catching after 19 steps";
    // 19 * 0.12 = 2.28 units, the full running distance, so the catch costs no speed.
    EXPECT_NEAR(hero.GetTransform().Position().z, 19 * 6.0f * 0.02f, 1e-3f);
    world.PhysicsSteps(1);
    EXPECT_EQ(Anim(hero), AnimType::RunBall);
    EXPECT_FALSE(hero.IsCatching());

    for (const bool throwing : {true, false}) {
        SCOPED_TRACE(throwing ? "a throw during the catch" : "a stop during the catch");
        HeroBehaviour& other = Hero({5, 0, 0}, nullptr, throwing ? "Thrower" : "Stopper");
        other.CatchThenRun();
        // Five steps are 0.1 s, a quarter of the catch, so the throw or stop falls in the middle
        // of it.
        world.PhysicsSteps(5);
        if (throwing)
            other.StartBallPassAnim([] {});
        else
            other.StopRunning();
        // This goes to step 35, well past step 20, where a catch that had not been cancelled would
        // have started the run animation.
        world.PhysicsSteps(30);
        EXPECT_EQ(Anim(other), throwing ? AnimType::Throw : AnimType::Idle2) << "no run after the catch";
        EXPECT_FALSE(other.IsRunning());
    }
}

TEST_F(HeroBehaviourTests, AThrowLocksTheHeroAndCallsBackOnceWhenTheClipSignals) {
    HeroBehaviour& hero = Hero({0, 0, 0});
    hero.StartRunning();
    int first = 0;
    int second = 0;
    hero.StartBallPassAnim([&] { ++first; });
    EXPECT_FALSE(hero.IsRunning()) << "the throw replaces the run";
    EXPECT_TRUE(hero.IsBallPassInProgress());
    EXPECT_EQ(Anim(hero), AnimType::Throw);
    // The second request has a counter of its own, which tells a dropped request from one that
    // replaced the first callback.
    hero.StartBallPassAnim([&] { ++second; });

    // Neither running nor stopping gets through while the throw plays.
    hero.StartRunning();
    EXPECT_FALSE(hero.IsRunning());
    // Outside a throw this would switch to Idle2, so an animation that is still Throw shows that
    // the call was ignored.
    hero.StopRunning();
    EXPECT_EQ(Anim(hero), AnimType::Throw);
    const float z = hero.GetTransform().Position().z;

    FramesUntil([&] { return first > 0; });
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(hero.IsBallPassInProgress());
    EXPECT_FALSE(hero.IsRunning()) << "the thrower stays put after the throw";
    EXPECT_EQ(hero.GetTransform().Position().z, z);
    // Long enough for a queued second throw or a repeated signal to show up in the counters.
    world.RunFor(2.0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "a throw requested during a throw is dropped";

    hero.StartRunning();
    EXPECT_TRUE(hero.IsRunning()) << "free again after the throw";
    EXPECT_EQ(Anim(hero), AnimType::RunBall);
}

TEST_F(HeroBehaviourTests, TheThrowSubscriptionLeavesAtTheDispatchersNextDrain) {
    HeroBehaviour& hero = Hero({0, 0, 0});
    auto& dispatcher = *handoff::MainThreadDispatcher::Instance();
    int completions = 0;
    hero.StartBallPassAnim([&] { ++completions; });
    // Stops in the frame of the completion, while the unsubscription is still queued.
    FramesUntil([&] { return completions > 0; });
    EXPECT_EQ(dispatcher.QueuedCount(), 1u) << "the unsubscription waits for the drain";
    world.Frames(1);
    EXPECT_EQ(dispatcher.QueuedCount(), 0u);
    // Another throw signal reaches nobody now: the callback ran once and is gone.
    hero.animBeh->OnThrowAnimCompleted();
    EXPECT_EQ(completions, 1);
}

TEST_F(HeroBehaviourTests, OnlyAnotherHerosOwnColliderEnteringReportsAContact) {
    int waitingContacts = 0;
    int runnerContacts = 0;
    Hero({0, 0, 4}, &waitingContacts, "Waiting");
    // Things that are not a hero's own collider pass through the waiting hero unnoticed.
    engine::GameObject& heroRootWithoutCollider = world.Node("NotAHero", {0, 0, -20});
    // This object has the hero component but no collider of its own. Its child has a collider but
    // no hero component, so neither alone meets the condition for a contact.
    heroRootWithoutCollider.AddComponent<HeroBehaviour>();
    engine::Collider& childOfAHero =
        prefabs.Probe({0, 1, -20}, 0.3f, &heroRootWithoutCollider.GetTransform());
    engine::Collider& plain = prefabs.Probe({0, 1, -30});
    handoff::BallBeh& ball = prefabs.Ball({0, 1, -40});
    ball.ForceSetColliderActive(true);
    world.PhysicsSteps(2);
    // Each intruder visits the waiting hero's place and is then sent far off, so the visits do not
    // overlap one another. Moving the root carries its child collider along.
    for (engine::Transform* intruder :
         {&heroRootWithoutCollider.GetTransform(), &plain.GetTransform(), &ball.GetTransform()}) {
        intruder->SetPosition({0, 1, 4});
        world.PhysicsSteps(2);
        intruder->SetPosition({0, 1, -50});
        world.PhysicsSteps(2);
    }
    (void)childOfAHero;
    EXPECT_EQ(waitingContacts, 0);

    HeroBehaviour& runner = Hero({0, 0, 0}, &runnerContacts, "Runner");
    runner.StartRunning();
    // The runner has 4 units to cover at 0.12 a step, about 34 steps even to the other's centre,
    // so 60 is enough. Stopping at the first report lets the next checks show that both heroes
    // were told by then.
    for (int i = 0; i < 60 && waitingContacts == 0; ++i)
        world.PhysicsSteps(1);
    EXPECT_EQ(waitingContacts, 1) << "the runner entered the waiting hero's volume";
    EXPECT_EQ(runnerContacts, 1) << "and the waiting hero entered the runner's";
    world.PhysicsSteps(30);
    EXPECT_EQ(waitingContacts, 1) << "one report per overlap";
}

TEST_F(HeroBehaviourTests, TheRagdollSwitchTogglesAnimatorVolumeAndBonesButNotTheRunFlag) {
    int contacts = 0;
    HeroBehaviour& hero = Hero({0, 0, 0}, &contacts);
    hero.StartRunning();
    world.PhysicsSteps(1);
    auto& ragdoll = *hero.ragdollBeh;
    // An empty list would let the loops over the bodies pass without checking anything.
    ASSERT_FALSE(ragdoll.Rigidbodies().empty());

    hero.SetRagdollActive(true);
    EXPECT_FALSE(hero.animBeh->GetAnimator()->Enabled());
    EXPECT_FALSE(hero.collider->GetCollider()->Enabled());
    EXPECT_TRUE(hero.IsRunning());
    for (const auto& body : ragdoll.Rigidbodies())
        EXPECT_FALSE(body->IsKinematic());

    // With its volume off, a hero running into it is not reported.
    HeroBehaviour& other = Hero({0, 0, -3});
    other.StartRunning();
    // 60 steps carry the other hero 7.2 units, from z -3 to about 4.2, right through the place of
    // the knocked-down one.
    world.PhysicsSteps(60);
    EXPECT_EQ(contacts, 0);

    hero.SetRagdollActive(false);
    EXPECT_TRUE(hero.animBeh->GetAnimator()->Enabled());
    EXPECT_TRUE(hero.collider->GetCollider()->Enabled());
    for (const auto& body : ragdoll.Rigidbodies())
        EXPECT_TRUE(body->IsKinematic());
}

TEST_F(HeroBehaviourTests, TheExplosionThrowsTheActiveRagdollAwayFromItsCentre) {
    // Two knocked-down heroes side by side, one blown from a point in front of its chest.
    HeroBehaviour& blown = Hero({0, 0, 0}, nullptr, "Blown");
    // The control: it falls in the same way but is not blown, so a difference between the two
    // comes from the explosion and not from gravity.
    HeroBehaviour& fallen = Hero({10, 0, 0}, nullptr, "Fallen");
    world.PhysicsSteps(1);
    engine::Transform& blownPelvis = *blown.GetTransform().Find("Model/Root/Pelvis");
    engine::Transform& fallenPelvis = *fallen.GetTransform().Find("Model/Root/Pelvis");
    blown.SetRagdollActive(true);
    fallen.SetRagdollActive(true);
    // The centre lies one unit in front of the hero, so the push away from it points to -z.
    blown.ApplyExplosionForce(700.0f, glm::vec3(0, 1, 1));
    world.PhysicsSteps(10);
    // Negated so that a backward push gives a positive number.
    const float blownBack = -blownPelvis.Position().z;
    const float fallenBack = -(fallenPelvis.Position().z);
    EXPECT_GT(blownBack, 0.1f) << "pushed toward -z, away from the centre";
    EXPECT_LT(std::abs(fallenBack), 0.05f) << "gravity alone does not move it along the course";

    // An inert ragdoll ignores the push.
    HeroBehaviour& standing = Hero({20, 0, 0}, nullptr, "Standing");
    world.PhysicsSteps(1);
    engine::Transform& standingPelvis = *standing.GetTransform().Find("Model/Root/Pelvis");
    const glm::vec3 before = standingPelvis.Position();
    // The centre has the same offset from this hero as in the first blast, and the force is equal.
    // What differs is that this ragdoll was not switched on.
    standing.ApplyExplosionForce(700.0f, glm::vec3(20, 1, 1));
    world.PhysicsSteps(10);
    EXPECT_LT(std::abs(standingPelvis.Position().z - before.z), 0.05f);
}

TEST_F(HeroBehaviourTests, TheGettersHandOutTheTemplatesNodesAndBody) {
    HeroBehaviour& hero = Hero({0, 0, 0});
    EXPECT_EQ(hero.GetRigidbody(), hero.GetComponent<engine::Rigidbody>());
    ASSERT_NE(hero.GetBallSpot(), nullptr);
    ASSERT_NE(hero.GetBallTargetPoint(), nullptr);
    EXPECT_TRUE(hero.GetBallSpot()->IsChildOf(hero.GetTransform()));
    // The hero stands at height 0, so this world height is also the height above its root.
    EXPECT_GT(hero.GetBallTargetPoint()->Position().y, 1.0f) << "passes are aimed at the chest";
}

} // namespace
