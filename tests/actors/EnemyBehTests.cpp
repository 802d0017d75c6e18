/*
 * Builds enemies from the prefab and advances physics to check their patrol, their hero and ball
 * reports, the catch animation and the ball spot. The Enemy helper puts waypoints into the enemy's
 * container and then calls Init, which takes them out, so a waypoint added later would not be part
 * of that patrol. The callbacks passed to Init append to contacts, which the tests read after
 * stepping. Tests that loop over cases keep one world throughout, so each finished enemy is moved
 * away before the next one starts at the origin.
 */
#include "actors/BallBeh.h"
#include "actors/CharacterAnimBeh.h"
#include "actors/CollisionTriggerBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "actors/support/ActorPrefabs.h"
#include "actors/support/ActorWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using actors_test::ActorPrefabs;
using handoff::BallBeh;
using handoff::EnemyBeh;
using handoff::HeroBehaviour;
using AnimType = handoff::CharacterAnimBeh::AnimType;

namespace {

// One report, stored as names so that a test can compare it without touching the objects again.
// The hero field stays empty for a ball.
struct Contact {
    std::string kind; // "hero" or "ball"
    std::string enemy;
    std::string hero;
};

class EnemyBehTests : public ::testing::Test {
protected:
    // An enemy of the prefab with waypoints at the given world points, wired to record its
    // contacts.
    EnemyBeh& Enemy(const glm::vec3& position, const std::vector<glm::vec3>& waypoints = {},
                    float speed = 3.0f) {
        EnemyBeh& enemy = prefabs.Enemy(position);
        enemy.speed = speed;
        // The index in the name follows the order of the list, which is also the order of the
        // patrol.
        for (size_t i = 0; i < waypoints.size(); ++i)
            world.Node("Waypoint" + std::to_string(i), waypoints[i], enemy.waypointsContainer.Get());
        enemy.Init(
            [this](EnemyBeh& e, HeroBehaviour& h) {
                contacts.push_back({"hero", e.GetGameObject().Name(), h.GetGameObject().Name()});
            },
            [this](EnemyBeh& e) {
                // This callback receives the enemy alone, so there is no ball to name.
                contacts.push_back({"ball", e.GetGameObject().Name(), ""});
            });
        return enemy;
    }
    // Heading in degrees, read in the range 0 to 360: a turn of 9° anticlockwise from 0 comes back
    // as 351.
    static float Yaw(EnemyBeh& enemy) { return engine::EulerFromQuat(enemy.GetTransform().Rotation()).y; }
    static AnimType Anim(EnemyBeh& enemy) { return enemy.animBeh->GetCurrentAnim(); }
    // Keeps the order in which the reports came, which the test for a combined hero and ball
    // relies on.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (const Contact& c : contacts)
            kinds.push_back(c.kind);
        return kinds;
    }

    // Declared before prefabs, whose initialiser takes it: members are built in this order and
    // destroyed in reverse.
    actors_test::ActorWorld world;
    ActorPrefabs prefabs{world};
    std::vector<Contact> contacts;
};

TEST_F(EnemyBehTests, InitTakesTheContainersChildrenInOrderAndLeavesThemFixedInTheWorld) {
    engine::GameObject& level = world.Node("Level");
    EnemyBeh& enemy = prefabs.Enemy({0, 0, 10});
    // The enemy needs a parent of its own here, because Init hands the waypoints to that parent.
    enemy.GetTransform().SetParent(&level.GetTransform(), true);
    engine::Transform& container = *enemy.waypointsContainer;
    for (const char* name : {"A", "B", "C"})
        world.Node(name, {0, 0, 0}, &container);
    container.GetChild(0)->SetPosition({-3, 0, 10});
    container.GetChild(1)->SetPosition({3, 0, 10});
    container.GetChild(2)->SetPosition({3, 0, 14});
    enemy.Init([](EnemyBeh&, HeroBehaviour&) {}, [](EnemyBeh&) {});

    ASSERT_EQ(enemy.Waypoints().size(), 3u);
    const char* names[] = {"A", "B", "C"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(enemy.Waypoints()[i]->GetGameObject().Name(), names[i]);
        EXPECT_EQ(enemy.Waypoints()[i]->Parent(), &level.GetTransform()) << "moved under the enemy's parent";
    }
    EXPECT_EQ(container.ChildCount(), 0);
    EXPECT_VEC3_NEAR(enemy.Waypoints()[2]->Position(), glm::vec3(3, 0, 14), 1e-5f);
    // Waypoints still attached to the enemy would be dragged along by this move and the patrol
    // would never be reached.
    enemy.GetTransform().SetPosition({50, 0, 50});
    EXPECT_VEC3_NEAR(enemy.Waypoints()[2]->Position(), glm::vec3(3, 0, 14), 1e-5f);
    EXPECT_EQ(enemy.CurrentWaypointIndex(), 0);
}

TEST_F(EnemyBehTests, FewerThanTwoWaypointsStandsAndTwoOrMorePatrolsRunning) {
    struct Case {
        const char* what;
        std::vector<glm::vec3> waypoints;
        bool patrols;
    };
    const Case cases[] = {
        {"no waypoints", {}, false},
        {"one waypoint", {{0, 0, 5}}, false},
        {"two waypoints", {{0, 0, 5}, {0, 0, -5}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnemyBeh& enemy = Enemy({0, 0, 0}, c.waypoints);
        EXPECT_EQ(Anim(enemy), c.patrols ? AnimType::Run : AnimType::Idle1);
        world.PhysicsSteps(10);
        // At 3 units/s a step of 0.02 s covers 0.06, so ten steps give 0.6, just over the
        // threshold. The single waypoint lies 5 units off, so an enemy walking to it would show up
        // here too.
        EXPECT_EQ(glm::length(enemy.GetTransform().Position()) > 0.5f, c.patrols);
        enemy.GetTransform().SetPosition({0, 0, 100}); // out of the next case's way
        world.PhysicsSteps(1);
    }
}

TEST_F(EnemyBehTests, APatrolStepMovesSpeedTimesTheStepStraightAtTheWaypointHeightIncluded) {
    // The first waypoint is 5 units away in a 3-4-5 triangle. A step covers 5 * 0.02 = 0.1, which
    // splits into 0.1 * 3/5 = 0.06 up and 0.1 * 4/5 = 0.08 forward. Ten steps make one unit, so
    // the waypoint is not reached during the test.
    EnemyBeh& enemy = Enemy({0, 0, 0}, {{0, 3, 4}, {0, 0, -10}}, 5.0f);
    world.PhysicsSteps(1);
    EXPECT_VEC3_NEAR(enemy.GetTransform().Position(), glm::vec3(0, 0.06f, 0.08f), 1e-5f);
    world.PhysicsSteps(9);
    EXPECT_VEC3_NEAR(enemy.GetTransform().Position(), glm::vec3(0, 0.6f, 0.8f), 1e-4f);
}

TEST_F(EnemyBehTests, TheHeadingTurnsATenthOfTheWayPerStepTheShorterWayRound) {
    struct Case {
        const char* what;
        glm::vec3 waypoint; // the enemy starts at the origin facing +z (heading 0)
        float firstHeading;
        float secondHeading;
    };
    // Each step closes a tenth of the angle still left, so the turn slows down. For the waypoint
    // at -x, 90° remain: 9 are taken, giving 351, then a tenth of the remaining 81, giving 342.9.
    // For the one behind, 18 is followed by a tenth of 162, giving 34.2.
    const Case cases[] = {
        // The waypoint lies 270° clockwise (at -x): turning 90° anticlockwise is shorter.
        {"270° clockwise turns 90° the other way", {-20, 0, 0}, 351.0f, 342.9f},
        {"90° clockwise turns clockwise", {20, 0, 0}, 9.0f, 17.1f},
        {"straight behind: 180°", {0, 0, -20}, 18.0f, 34.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The waypoint lies on an axis and the enemy walks straight at it, so the bearing does not
        // change between the two steps and the expected angles stay exact.
        EnemyBeh& enemy = Enemy({0, 0, 0}, {c.waypoint, {0, 0, 30}}, 1.0f);
        world.PhysicsSteps(1);
        EXPECT_NEAR(Yaw(enemy), c.firstHeading, 1e-3f);
        world.PhysicsSteps(1);
        EXPECT_NEAR(Yaw(enemy), c.secondHeading, 1e-3f);
        const glm::vec3 euler = engine::EulerFromQuat(enemy.GetTransform().Rotation());
        // A tiny negative tilt reads as almost 360, so each angle is folded to its distance from
        // zero: 359.9995 counts as 0.0005.
        EXPECT_NEAR(std::min(euler.x, 360 - euler.x) + std::min(euler.z, 360 - euler.z), 0.0f, 1e-3f)
            << "no tilt";
        // The pointer difference is the index of the case, so the finished enemies are parked at z
        // 200, 250 and 300 and do not share a place.
        enemy.GetTransform().SetPosition({0, 0, 200 + 50.0f * static_cast<float>(&c - cases)});
        world.PhysicsSteps(1);
    }
}

TEST_F(EnemyBehTests, ArrivalNeedsADistanceStrictlyBelowAQuarter) {
    struct Case {
        float waypointZ; // one unit per step toward it: after one step the gap is waypointZ - 1
        bool advances;
    };
    // With 1.25 the gap after one step is exactly 0.25, a value floats hold without rounding, so
    // the strict comparison is what gets tested. With 1.2 the gap is about 0.2 and counts as
    // arrival.
    const Case cases[] = {{1.25f, false}, {1.2f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypointZ);
        EnemyBeh& enemy = Enemy({0, 0, 0}, {{0, 0, c.waypointZ}, {0, 0, -10}}, 50.0f);
        world.PhysicsSteps(1);
        ASSERT_NEAR(enemy.GetTransform().Position().z, 1.0f, 1e-6f);
        world.PhysicsSteps(1);
        EXPECT_EQ(enemy.CurrentWaypointIndex(), c.advances ? 1 : 0);
        if (!c.advances) {
            // Each step covers a full unit, so the enemy overshoots and swings between z 1 and z
            // 2, with gaps of 0.25 and 0.75. Neither is below the limit, however long it runs.
            world.PhysicsSteps(20);
            EXPECT_EQ(enemy.CurrentWaypointIndex(), 0)
                << "exactly 0.25 never counts, so it keeps walking at it";
        }
        enemy.GetTransform().SetPosition({40, 0, 0});
        world.PhysicsSteps(1);
    }
}

TEST_F(EnemyBehTests, TheLoopGoesBackToTheFirstWaypointAfterTheLast) {
    EnemyBeh& enemy = Enemy({0, 0, 0}, {{0, 0, 2}, {2, 0, 2}, {2, 0, 0}}, 4.0f);
    std::vector<int> visits;
    // Five arrivals take about 11 units of walking at 0.08 a step, some 135 steps. The cap of 400
    // leaves room and ends the loop if the patrol gets stuck.
    for (int i = 0; i < 400 && visits.size() < 5; ++i) {
        const int before = enemy.CurrentWaypointIndex();
        world.PhysicsSteps(1);
        // The index names the waypoint being walked to, so reaching the first one is recorded as 1
        // and reaching the last as 0.
        if (enemy.CurrentWaypointIndex() != before) visits.push_back(enemy.CurrentWaypointIndex());
    }
    EXPECT_EQ(visits, (std::vector<int>{1, 2, 0, 1, 2}));
}

TEST_F(EnemyBehTests, HeroesAndBallsEnteringTheVolumeAreReportedSeparately) {
    Enemy({0, 0, 0});
    HeroBehaviour& hero = prefabs.Hero({0, 0, -10}, "Runner");
    BallBeh& ball = prefabs.Ball({5, 1, -10});
    ball.ForceSetColliderActive(true);
    engine::Collider& other = prefabs.Probe({-5, 1, -10});
    world.PhysicsSteps(2);
    ASSERT_TRUE(contacts.empty());

    // All three arrive in the same step.
    hero.GetTransform().SetPosition({0, 0, 0.5f});
    ball.GetTransform().SetPosition({0.3f, 1, 0});
    other.GetTransform().SetPosition({-0.3f, 1, 0});
    world.PhysicsSteps(1);
    ASSERT_EQ(contacts.size(), 2u);
    std::vector<std::string> kinds = Kinds();
    // Separate objects arriving in one step may be reported in either order, so the kinds are
    // sorted before comparing.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"ball", "hero"}));
    for (const Contact& c : contacts) {
        EXPECT_EQ(c.enemy, "Enemy");
        if (c.kind == "hero") {
            EXPECT_EQ(c.hero, "Runner");
        }
    }
    world.PhysicsSteps(10);
    EXPECT_EQ(contacts.size(), 2u) << "once per overlap";
}

TEST_F(EnemyBehTests, AnObjectThatIsHeroAndBallGetsBothReportsHeroFirst) {
    Enemy({0, 0, 0});
    engine::GameObject& both = world.Node("Both", {0, 1, -10});
    auto& sphere = both.AddComponent<engine::SphereCollider>();
    sphere.SetIsTrigger(true);
    both.AddComponent<HeroBehaviour>();
    both.AddComponent<BallBeh>();
    world.PhysicsSteps(1);
    both.GetTransform().SetPosition({0, 1, 0});
    world.PhysicsSteps(1);
    // Not sorted, unlike the test with separate objects: here a single collider causes both
    // reports, and their order is part of the contract.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"hero", "ball"}));
}

TEST_F(EnemyBehTests, ADisabledTriggerReportsNothingButThePatrolGoesOn) {
    EnemyBeh& enemy = Enemy({0, 0, 0}, {{0, 0, 3}, {0, 0, -3}}, 3.0f);
    HeroBehaviour& hero = prefabs.Hero({0, 0, -20});
    BallBeh& ball = prefabs.Ball({0, 1, 20});
    ball.ForceSetColliderActive(true);
    enemy.DisableTrigger();
    world.PhysicsSteps(1);
    hero.GetTransform().SetPosition({0, 0, 0});
    ball.GetTransform().SetPosition({0, 1, 0});
    std::vector<int> visits;
    // 200 steps of 0.06 make 12 units. The first waypoint is 3 away and the second 6 further, so
    // two arrivals fit, and the way between them leads through the origin where the hero and the
    // ball were put.
    for (int i = 0; i < 200; ++i) {
        const int before = enemy.CurrentWaypointIndex();
        world.PhysicsSteps(1);
        if (enemy.CurrentWaypointIndex() != before) visits.push_back(enemy.CurrentWaypointIndex());
    }
    EXPECT_TRUE(contacts.empty());
    EXPECT_GE(visits.size(), 2u) << "still walking its loop";
}

TEST_F(EnemyBehTests, TheCatchShowsForHalfASecondThenThePatrolRunAgain) {
    EnemyBeh& enemy = Enemy({0, 0, 0}, {{0, 0, 3}, {0, 0, -3}});
    world.Frames(2);
    enemy.PlayCatchAnim();
    EXPECT_EQ(Anim(enemy), AnimType::Catch);
    world.RunFor(0.4);
    EXPECT_EQ(Anim(enemy), AnimType::Catch);
    // The total is now 0.55 s since the catch began, so the two checks bracket the half second
    // from both sides.
    world.RunFor(0.15);
    EXPECT_EQ(Anim(enemy), AnimType::Run);
}

TEST_F(EnemyBehTests, TheBallSpotIsTheModelsSocketBelowTheChest) {
    EnemyBeh& enemy = Enemy({0, 0, 0});
    ASSERT_NE(enemy.GetBallSpot(), nullptr);
    EXPECT_EQ(enemy.GetBallSpot()->GetGameObject().Name(), "BallSocket");
    EXPECT_TRUE(enemy.GetBallSpot()->IsChildOf(enemy.GetTransform()));
    // The enemy stands at height 0, so the world height equals the height above its root. The
    // tolerance accepts 0.94 to 1.34.
    EXPECT_NEAR(enemy.GetBallSpot()->Position().y, 1.14f, 0.2f);
}

TEST_F(EnemyBehTests, ALevelGivesANestedEnemyItsPatrolThroughAnOverride) {
    // The authoring pattern of the level templates: the patrol is a node of the level.
    engine::GameObject& level = world.Build(
        {{"name", "Level"},
         {"children",
          {{{"name", "Patrols"},
            {"children",
             {{{"name", "Enemy1"},
               {"children",
                {{{"name", "A"}, {"transform", {{"position", {-2, 0, 10}}}}},
                 {{"name", "B"}, {"transform", {{"position", {2, 0, 10}}}}}}}}}}},
           {{"template", "Prefabs/Enemy"},
            {"name", "Enemy1"},
            {"transform", {{"position", {0, 0, 10}}}},
            {"overrides",
             {{{"path", ""},
               {"components",
                {{{"type", "EnemyBeh"},
                  {"fields", {{"waypointsContainer", actors_test::RefTo("Patrols/Enemy1")}}}}}}}}}}}}});
    // The level holds two nodes called Enemy1. From its root this path finds the enemy itself,
    // while the patrol group of that name sits under Patrols.
    EnemyBeh& enemy = *level.GetTransform().Find("Enemy1")->GetGameObject().GetComponent<EnemyBeh>();
    enemy.Init([](EnemyBeh&, HeroBehaviour&) {}, [](EnemyBeh&) {});
    ASSERT_EQ(enemy.Waypoints().size(), 2u);
    EXPECT_EQ(enemy.Waypoints()[1]->GetGameObject().Name(), "B");
    EXPECT_EQ(Anim(enemy), AnimType::Run);
    world.PhysicsSteps(60);
    // The enemy starts midway between A and B on the line joining them, so x is the coordinate in
    // which its patrol shows.
    EXPECT_NE(enemy.GetTransform().Position().x, 0.0f) << "walking its patrol";
}

} // namespace
