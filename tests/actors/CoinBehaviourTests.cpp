/*
 * Checks that a coin is picked up once by a hero's own collider, vanishes, leaves a short-lived
 * effect, and can be moved by an eased local animation. Coins, heroes and other actors come from
 * prefabs placed in one test world, and pick-ups are counted through the coin's callback. Most
 * tests let physics steps deliver the trigger contact, while one calls the handler by hand to look
 * inside the frame. Since a picked-up coin is destroyed at the end of its frame, tests hold a Ref
 * to observe it afterwards.
 */
#include "actors/BallBeh.h"
#include "actors/CoinBehaviour.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "actors/support/ActorPrefabs.h"
#include "actors/support/ActorWorld.h"
#include "game/PrefabsLocator.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <vector>

using actors_test::ActorPrefabs;
using handoff::CoinBehaviour;
using handoff::HeroBehaviour;

namespace {

class CoinBehaviourTests : public ::testing::Test {
protected:
    // The registry names the prefab of the pick-up effect and has to be in the scene before a coin
    // is touched, so it is set up for every test.
    CoinBehaviourTests() {
        auto& registry = world.Node("Registry").AddComponent<handoff::PrefabsLocator>();
        registry.pickedUpFxPref = "Prefabs/PickUpFx";
    }
    // A coin of the prefab whose pick-ups are counted in `pickUps`.
    CoinBehaviour& Coin(const glm::vec3& position, int& pickUps) {
        CoinBehaviour& coin = *world.Instantiate("Prefabs/Coin").GetComponent<CoinBehaviour>();
        coin.GetTransform().SetPosition(position);
        // The counter is captured by reference, so it must outlive the coin; the tests declare it
        // before creating one.
        coin.onPickedUp = [&pickUps] { ++pickUps; };
        return coin;
    }
    // Pick-up effects alive in the scene.
    std::vector<engine::GameObject*> Effects() {
        std::vector<engine::GameObject*> found;
        world.World().ForEachObject(true, [&](engine::GameObject& o) {
            // Objects already marked for destruction are left out, because they can still be
            // listed until their frame ends.
            if (o.Name() == "PickUpFx" && !o.IsDestroyRequested()) found.push_back(&o);
        });
        return found;
    }

    actors_test::ActorWorld world;
    // Declared after the world because it is constructed with it, and is therefore destroyed
    // before it.
    ActorPrefabs prefabs{world};
};

TEST_F(CoinBehaviourTests, AnyHeroRunningThroughPicksItUpOnceAndItVanishes) {
    int pickUps = 0;
    CoinBehaviour& coin = Coin({0.3f, 0, 3}, pickUps);
    // The plain reference dangles once the coin is destroyed, whereas a Ref turns false, so
    // everything after the pick-up goes through this.
    engine::Ref<engine::GameObject> coinObject(coin.GetGameObject());
    engine::Ref<engine::Collider> coinCollider(coin.GetCollider());
    HeroBehaviour& hero = prefabs.Hero({0, 0, 0}); // not holding anything: it counts all the same
    hero.Init([] {});
    hero.StartRunning();
    // Stops at the first pick-up and gives up after 100 steps, so a hero that misses the coin
    // fails the count instead of hanging the test.
    for (int i = 0; i < 100 && pickUps == 0; ++i)
        world.PhysicsSteps(1);
    EXPECT_EQ(pickUps, 1);
    EXPECT_FALSE(coinObject) << "destroyed at the end of the frame of the pick-up";
    world.PhysicsSteps(50);
    EXPECT_EQ(pickUps, 1);
}

TEST_F(CoinBehaviourTests, TheCoinSwitchesItsColliderOffAndGoesAtTheEndOfTheFrame) {
    int pickUps = 0;
    CoinBehaviour& coin = Coin({0, 0, 0}, pickUps);
    engine::Ref<engine::GameObject> coinObject(coin.GetGameObject());
    HeroBehaviour& hero = prefabs.Hero({0, 0, 0});
    // The report the physics step would deliver, made by hand in the middle of a frame.
    coin.OnTriggerEnter(*hero.GetComponent<engine::Collider>());
    // Read at once, because the coin's collider is gone when the frame ends. Switching it off
    // immediately closes the gap between the pick-up and the delayed destruction.
    const bool colliderOffAfter = !coin.GetCollider()->Enabled();
    EXPECT_EQ(pickUps, 1);
    EXPECT_TRUE(colliderOffAfter) << "so that it cannot be picked up twice";
    EXPECT_TRUE(coinObject) << "still there until the frame ends";
    world.Frames(1);
    EXPECT_FALSE(coinObject);
}

TEST_F(CoinBehaviourTests, TwoHeroesEnteringInTheSameStepCountOnce) {
    int pickUps = 0;
    Coin({0, 0, 0}, pickUps);
    HeroBehaviour& a = prefabs.Hero({-0.3f, 0, -10}, "A");
    HeroBehaviour& b = prefabs.Hero({0.3f, 0, -10}, "B");
    // Both heroes settle well away from the coin first, then are moved onto it together, so that
    // the same physics step reports both contacts.
    world.PhysicsSteps(2);
    a.GetTransform().SetPosition({-0.3f, 0, 0});
    b.GetTransform().SetPosition({0.3f, 0, 0});
    world.PhysicsSteps(3);
    EXPECT_EQ(pickUps, 1);
    EXPECT_EQ(Effects().size(), 1u);
}

TEST_F(CoinBehaviourTests, NothingButAHerosOwnColliderPicksItUp) {
    int pickUps = 0;
    Coin({0, 0, 0}, pickUps);
    handoff::BallBeh& ball = prefabs.Ball({0, 1, -10});
    ball.ForceSetColliderActive(true);
    handoff::EnemyBeh& enemy = prefabs.Enemy({3, 0, -10});
    engine::GameObject& heroParent = world.Node("HeroParent", {0, 0, -20});
    // This object has the hero component but its collider belongs to a child, so a coin that
    // searched the collider's parents for a hero would wrongly be picked up.
    heroParent.AddComponent<HeroBehaviour>();
    engine::Collider& childOfAHero = prefabs.Probe({0, 1, -20}, 0.3f, &heroParent.GetTransform());
    world.PhysicsSteps(2);
    // Each one visits the coin alone and leaves again, keeping its own height, so a wrong pick-up
    // cannot be hidden by another contact.
    for (engine::Transform* passer :
         {&ball.GetTransform(), &enemy.GetTransform(), &heroParent.GetTransform()}) {
        const glm::vec3 away = passer->Position();
        passer->SetPosition({0, away.y, 0});
        world.PhysicsSteps(2);
        passer->SetPosition(away);
        world.PhysicsSteps(2);
    }
    (void)childOfAHero;
    EXPECT_EQ(pickUps, 0);
    EXPECT_TRUE(Effects().empty());
}

TEST_F(CoinBehaviourTests, ADisabledCoinIsNotPickedUp) {
    int pickUps = 0;
    CoinBehaviour& coin = Coin({0, 0, 0}, pickUps);
    // Disabling the component must be enough to prevent the pick-up; its object stays in place
    // while the hero runs.
    coin.SetEnabled(false);
    HeroBehaviour& hero = prefabs.Hero({0, 0, -2});
    hero.Init([] {});
    hero.StartRunning();
    world.PhysicsSteps(60);
    EXPECT_EQ(pickUps, 0);
    EXPECT_TRUE(coin.IsAlive());
}

TEST_F(CoinBehaviourTests, TheEffectAppearsWhereTheCoinWasAndGoesTwoSecondsLaterAtAnyFrameRate) {
    for (double frame : {1.0 / 60.0, 1.0 / 20.0}) {
        SCOPED_TRACE(frame);
        int pickUps = 0;
        CoinBehaviour& coin = Coin({2, 0, 7}, pickUps);
        // The coin is turned by 40 degrees so that an effect copying its rotation would differ
        // from the upright one expected.
        coin.GetTransform().SetRotation(engine::QuatFromEuler({0, 40, 0}));
        const glm::vec3 where = coin.GetTransform().Position();
        HeroBehaviour& hero = prefabs.Hero({2, 0, 7});
        world.PhysicsSteps(1);
        ASSERT_EQ(pickUps, 1);
        std::vector<engine::GameObject*> effects = Effects();
        ASSERT_EQ(effects.size(), 1u);
        engine::Ref<engine::GameObject> fx(effects[0]);
        EXPECT_VEC3_NEAR(fx->GetTransform().Position(), where, 1e-5f);
        EXPECT_LT(engine::AngleBetween(fx->GetTransform().Rotation(), glm::quat(1, 0, 0, 0)), 1e-3f)
            << "no rotation";
        world.Frames(1);
        EXPECT_GT(fx->GetComponent<engine::ParticleEmitter>()->ParticleCount(), 0) << "the burst is out";

        // Subtracting the last frame's duration gives the time at which that frame began, from
        // which the effect's two seconds are measured.
        const double shownAt = world.World().GameTime() - world.World().DeltaTime();
        while (world.World().GameTime() < shownAt + 1.9)
            world.World().Step(frame);
        EXPECT_TRUE(fx) << "still shown at 1.9 s";
        // One extra frame of slack is needed because removal happens on whole frames: at 20 frames
        // a second the effect may last until 2.05 s.
        while (world.World().GameTime() < shownAt + 2.0 + frame)
            world.World().Step(frame);
        EXPECT_FALSE(fx) << "gone after 2 s";
        // The next round places its coin at the same spot, so this hero must be out of the way or
        // it would join the new one in the contact.
        hero.GetTransform().SetPosition({50, 0, 50});
        world.PhysicsSteps(1);
    }
}

TEST_F(CoinBehaviourTests, TheLocalMoveRunsAtSixUnitsASecondEasingInAndCallsItsEnd) {
    int pickUps = 0;
    engine::GameObject& holder = world.Node("Holder", {10, 0, 0});
    CoinBehaviour& coin = Coin({0, 0, 0}, pickUps);
    // Passing false keeps the local position, so the coin sits at the holder's origin, ten units
    // from the world's, and a move made in world space would miss its local goal.
    coin.GetTransform().SetParent(&holder.GetTransform(), false);
    coin.GetTransform().SetLocalEulerAngles({0, 90, 0});
    int ends = 0;
    coin.StartLocalPosAnim({0, 0, 3}, [&] { ++ends; }); // 3 units: half a second
    world.RunFor(0.25);
    // A quadratic ease-in covers 0.5² of the way at half time, and a quarter of 3 units is 0.75; a
    // linear move would be at 1.5.
    EXPECT_NEAR(coin.GetTransform().LocalPosition().z, 0.75f, 0.06f) << "a quarter of the way at half time";
    world.RunFor(0.1);
    EXPECT_LT(engine::AngleBetween(coin.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0)), 1e-3f)
        << "turned back within 0.3 s";
    EXPECT_EQ(ends, 0);
    world.RunFor(0.17);
    EXPECT_EQ(coin.GetTransform().LocalPosition(), glm::vec3(0, 0, 3));
    EXPECT_EQ(ends, 1);

    // A new move first completes the one under way, which runs its end.
    coin.StartLocalPosAnim({0, 0, 9}, [&] { ends += 10; });
    world.RunFor(0.1);
    coin.StartLocalPosAnim({0, 0, 0}, nullptr);
    EXPECT_EQ(ends, 11);
    EXPECT_EQ(coin.GetTransform().LocalPosition(), glm::vec3(0, 0, 9))
        << "the earlier move jumped to its end";
    // The way back is 9 units, 1.5 s at six units a second, so two seconds are enough for it to
    // finish.
    world.RunFor(2.0);
    EXPECT_EQ(coin.GetTransform().LocalPosition(), glm::vec3(0, 0, 0));
    EXPECT_EQ(ends, 11) << "no end given, none run";
}

TEST_F(CoinBehaviourTests, TheGettersHandOutThePrefabsBodyAndCollider) {
    int pickUps = 0;
    CoinBehaviour& coin = Coin({0, 0, 0}, pickUps);
    EXPECT_EQ(coin.GetRigidbody(), coin.GetComponent<engine::Rigidbody>());
    ASSERT_NE(coin.GetCollider(), nullptr);
    // The collider has to be a trigger, since pick-ups arrive through OnTriggerEnter.
    EXPECT_TRUE(coin.GetCollider()->IsTrigger());
}

} // namespace
