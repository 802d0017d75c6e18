// The level controller driven through real level scenes, headless: the first tap, the choice
// of the receiver, passes, catches, the final pass, interceptions, culling and coins.
#include "game/support/GameSessionFixture.h"

#include "actors/BallBeh.h"
#include "actors/CameraController.h"
#include "actors/CharacterAnimBeh.h"
#include "actors/CollisionTriggerBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "actors/RagdollController.h"
#include "game/LevelController.h"
#include "game/LevelExitBeh.h"
#include "game/LevelInstancesLocator.h"
#include "game/LineMarkerBeh.h"
#include "platform/anim/Animator.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "ui/MainUI.h"

#include <gtest/gtest.h>

namespace handoff::testing {
namespace {

using AnimType = CharacterAnimBeh::AnimType;

class LevelControllerTest : public GameSessionFixture {
protected:
    EnemyBeh& Enemy(size_t index) { return *Instance().Enemies()->at(index); }
    BallBeh& Ball() { return *Level().Ball(); }
    // The ball's object outlives the ball component, which goes at the end of the level.
    engine::Transform* BallNode() { return ballObject ? &ballObject->GetTransform() : nullptr; }
    void Start(int level) {
        GameSessionFixture::Start(level);
        ballObject = engine::Ref<engine::GameObject>(Ball().GetGameObject());
    }
    engine::Ref<engine::GameObject> ballObject;
    // Places a kinematic actor at once (its body follows the transform at the next step).
    static void Place(engine::Component& actor, const glm::vec3& position) {
        actor.GetTransform().SetPosition(position);
    }
    bool Won() { return Game().State() == GameController::CycleState::Won; }
    bool Lost() { return Game().State() == GameController::CycleState::Lost; }
};

TEST_F(LevelControllerTest, TheFirstTapStartsTheRunAndTheSecondPassesToTheNextHero) {
    Start(1);
    EXPECT_EQ(Level().CurrentHero(), &Hero(0));
    EXPECT_FALSE(Level().IsLevelStarted());
    EXPECT_FALSE(Hero(0).IsRunning());
    EXPECT_EQ(Ball().GetTransform().Parent(), Hero(0).GetBallSpot());
    EXPECT_TRUE(UI().tutorialWidget->ActiveSelf());
    EXPECT_FALSE(Level().LineMarker()->GetGameObject().ActiveSelf());
    EXPECT_EQ(Level().NextHero(), &Hero(1));
    EXPECT_EQ(Level().LineMarker()->To(), &Hero(1).GetTransform());
    // The receiver of the next pass, and only it, wears the ring.
    for (size_t i = 0; i < Instance().Heroes()->size(); ++i)
        EXPECT_EQ(Hero(i).IsHighlighted(), i == 1) << "hero " << i;
    // The waiting heroes face the ball.
    for (size_t i = 1; i < Instance().Heroes()->size(); ++i)
        EXPECT_LT(Hero(i).GetTransform().Forward().z, -0.99f) << "hero " << i;

    TapAndStep();
    EXPECT_TRUE(Level().IsLevelStarted());
    EXPECT_TRUE(Hero(0).IsRunning());
    EXPECT_FALSE(UI().tutorialWidget->ActiveSelf());
    EXPECT_TRUE(Level().LineMarker()->GetGameObject().ActiveSelf());
    EXPECT_TRUE(Instance().Camera()->IsChangingStarted());
    Step(30);
    EXPECT_EQ(Level().CurrentHero(), &Hero(0)) << "the first tap passes nothing";
    EXPECT_FALSE(log.Contains("StartFlight"));
    EXPECT_GT(Hero(0).GetTransform().Position().z, 2.5f);

    TapAndStep();
    EXPECT_EQ(Level().CurrentHero(), nullptr);
    EXPECT_FALSE(Level().LineMarker()->GetGameObject().ActiveSelf());
    EXPECT_TRUE(Hero(0).IsBallPassInProgress());
    ASSERT_TRUE(StepUntil([&] { return Ball().IsInFlight(); }, 90));
    EXPECT_EQ(log.Count("StartFlight Hero1 BallTargetPoint"), 1);
    // The receiver has turned to the passer.
    EXPECT_LT(Hero(1).GetTransform().Forward().z, -0.9f);
    EXPECT_TRUE(Hero(1).IsHighlighted()) << "the ring stays on the receiver while the ball flies";
    ASSERT_TRUE(StepUntil([&] { return HolderIndex() == 1; }, 90));
    EXPECT_TRUE(Hero(1).IsRunning()) << "the catch is made on the run";
    EXPECT_EQ(Ball().GetTransform().Parent(), Hero(1).GetBallSpot());
    EXPECT_TRUE(Level().LineMarker()->GetGameObject().ActiveSelf());
    EXPECT_EQ(Level().NextHero(), &Hero(2));
    EXPECT_FALSE(Hero(1).IsHighlighted());
    EXPECT_TRUE(Hero(2).IsHighlighted());
    const float zAtCatch = Hero(1).GetTransform().Position().z;
    // The catcher turns back to the course in 0.3 s; the catch is still playing then, and the
    // run's animation takes over once it has (0.4 s).
    Step(20);
    EXPECT_GT(Hero(1).GetTransform().Forward().z, 0.999f);
    const engine::Animator& catcher = *Hero(1).animBeh->animator;
    EXPECT_EQ(catcher.CurrentStateName(), "Catch");
    EXPECT_TRUE(Hero(1).IsCatching());
    EXPECT_GT(Hero(1).GetTransform().Position().z, zAtCatch + 1.5f) << "a third of a second of the run's pace";
    ASSERT_TRUE(StepUntil([&] { return catcher.CurrentStateName() == "RunBall"; }, 10));
    EXPECT_FALSE(Hero(1).IsCatching());
}

TEST_F(LevelControllerTest, TheNextHeroIsTheNearestStrictlyAhead) {
    struct Case {
        const char* what;
        glm::vec3 heroes[3]; // heroes 1..3; the holder stands at the origin
        int expected;        // index of the chosen hero, -1 for the exit
    };
    const Case cases[] = {
        {"the nearer of two in the lane", {{0, 0, 5}, {0, 0, 5.5f}, {0, 0, 30}}, 1},
        {"equal distances: the earlier in the list", {{3, 0, 4}, {-3, 0, 4}, {0, 0, 30}}, 1},
        {"level with the holder is not ahead", {{1, 0, 0}, {0, 0, 10}, {0, 0, 20}}, 2},
        {"far to the side loses to further ahead but closer", {{6, 0, 1}, {0, 0, 5}, {0, 0, 30}}, 2},
        {"the distance counts the height too", {{0, 4, 3}, {0, 0, 4.5f}, {0, 0, 30}}, 2},
        {"nobody ahead: the exit", {{0, 0, -5}, {2, 0, 0}, {0, 0, -1}}, -1},
    };
    Start(1);
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            Place(Hero(static_cast<size_t>(i) + 1), c.heroes[i]);
        Level().UpdateNextHero();
        if (c.expected < 0) {
            EXPECT_EQ(Level().NextHero(), nullptr) << c.what;
            EXPECT_EQ(Level().LineMarker()->To(), &Instance().LevelExit()->GetTransform()) << c.what;
        } else {
            EXPECT_EQ(Level().NextHero(), &Hero(static_cast<size_t>(c.expected))) << c.what;
            EXPECT_EQ(Level().LineMarker()->To(), &Hero(static_cast<size_t>(c.expected)).GetTransform())
                << c.what;
        }
        EXPECT_EQ(Level().LineMarker()->From(), &Hero(0).GetTransform()) << c.what;
    }
}

TEST_F(LevelControllerTest, APassFromAHeroWithoutTheBallThrowsAndChangesNothing) {
    Start(1);
    EXPECT_THROW(Level().StartBallPass(Hero(1), Hero(2)), engine::PlainError);
    EXPECT_THROW(Level().StartFinishBallPass(Hero(2)), engine::PlainError);
    EXPECT_EQ(Level().CurrentHero(), &Hero(0));
    EXPECT_FALSE(Hero(1).IsBallPassInProgress());
    EXPECT_FALSE(Hero(2).IsBallPassInProgress());
    EXPECT_EQ(Ball().GetTransform().Parent(), Hero(0).GetBallSpot());
}

TEST_F(LevelControllerTest, TheRunningHolderPassesToAHeroItTouchesEvenWhenAnotherIsTheTarget) {
    Start(1);
    // Hero 1 stands a little below the course, right in the holder's lane: touched, but
    // farther in a straight line than hero 2, just beside the lane and never touched. The
    // defender steps out of the lane.
    Place(Enemy(0), {6.0f, 0.0f, 40.0f});
    Place(Hero(1), {0.0f, -1.0f, 12.0f});
    Place(Hero(2), {1.0f, 0.0f, 11.5f});
    Place(Hero(3), {-3.0f, 0.0f, 40.0f});
    TapAndStep();
    HeroBehaviour* targetWhenTouched = nullptr;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (Level().CurrentHero()) {
                Level().UpdateNextHero();
                targetWhenTouched = Level().NextHero();
            }
            return Level().CurrentHero() == nullptr;
        },
        200));
    EXPECT_EQ(targetWhenTouched, &Hero(2));
    ASSERT_TRUE(StepUntil([&] { return Level().CurrentHero() != nullptr; }, 120));
    EXPECT_EQ(Level().CurrentHero(), &Hero(1));
    // An automatic pass leaves the aim line shown.
    EXPECT_TRUE(Level().LineMarker()->GetGameObject().ActiveSelf());
}

TEST_F(LevelControllerTest, TheFinalPassFliesIntoTheExitUntouchableAndCompletesOnArrival) {
    Start(2);
    // Nobody ahead of the holder, and a defender right in the path to the goal (the others
    // aside).
    Place(Hero(1), {3.0f, 0.0f, -6.0f});
    Place(Hero(2), {-3.0f, 0.0f, -6.0f});
    for (size_t i = 3; i < Instance().Heroes()->size(); ++i)
        Place(Hero(i), {0.0f, 0.0f, -6.0f * static_cast<float>(i)});
    for (size_t i = 1; i < Instance().Enemies()->size(); ++i)
        Place(Enemy(i), {-6.0f, 0.0f, 8.0f * static_cast<float>(i)});
    Place(Enemy(0), {0.0f, 0.0f, 30.0f});
    TapAndStep();
    Step(6);
    TapAndStep();
    EXPECT_EQ(Level().CurrentHero(), &Hero(0)) << "the holder keeps the ball during the final throw";
    EXPECT_TRUE(Hero(0).IsBallPassInProgress());
    Step(4);
    TapAndStep(); // a second tap during the throw
    bool colliderOffInFlight = true;
    int framesInFlight = 0;
    engine::Ref<BallBeh> ball(Ball());
    ASSERT_TRUE(StepUntil(
        [&] {
            if (ball && ball->IsInFlight()) {
                ++framesInFlight;
                colliderOffInFlight = colliderOffInFlight && !ball->collider->Enabled();
            }
            return Won() || Lost();
        },
        240));
    ASSERT_TRUE(Won());
    EXPECT_GT(framesInFlight, 30) << "the ball flew past the defender";
    EXPECT_TRUE(colliderOffInFlight);
    EXPECT_EQ(log.Count("StartFlight Hero1 TargetPoint"), 1) << "one throw, one flight";
    EXPECT_EQ(log.Count("onComplete"), 1);
    EXPECT_EQ(log.Count("onFail"), 0);

    LevelExitBeh& exit = *Instance().LevelExit();
    engine::Transform& ballNode = *exit.GetTargetPoint()->GetChild(0);
    EXPECT_TRUE(exit.animatorBeh->Enabled());
    EXPECT_FALSE(Instance().Camera()->Enabled());
    // Completion is reported at the arrival, within a radius (1) of the target but a last
    // step (0.6) short of it at most; the ball settles 0.5 s later.
    EXPECT_GT(glm::length(ballNode.LocalPosition()), 0.3f);
    Step(31);
    EXPECT_LT(glm::length(ballNode.LocalPosition()), 1e-4f);
    EXPECT_EQ(log.Count("onComplete"), 1);
}

TEST_F(LevelControllerTest, AnInterceptedHolderIsReportedLostBeforeItIsKnockedOver) {
    Start(2); // a defender stands in the first lane at z 11
    EnemyBeh& enemy = Enemy(0);
    HeroBehaviour& holder = Hero(0);
    bool animatedAtDefeat = false;
    const int sink = engine::Log::AddSink([&](std::string_view line) {
        if (line == "onFail") animatedAtDefeat = holder.animBeh->GetAnimator()->Enabled();
    });
    TapAndStep();
    const bool lost = StepUntil([&] { return Lost(); }, 240);
    engine::Log::RemoveSink(sink);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(animatedAtDefeat) << "the defeat reached the session while the holder still stood";
    EXPECT_FALSE(holder.animBeh->GetAnimator()->Enabled());
    EXPECT_FALSE(holder.collider->GetCollider()->Enabled());
    EXPECT_EQ(BallNode()->Parent(), enemy.GetBallSpot());
    EXPECT_EQ(enemy.animBeh->GetCurrentAnim(), AnimType::Catch);

    // The bones fly away from a point one unit above the defender.
    const glm::vec3 centre = enemy.GetTransform().Position() + glm::vec3(0.0f, 1.0f, 0.0f);
    // The game plays on slowed after an interception: frames until the next physics step.
    const double stepBefore = engine::Time::FixedTime();
    ASSERT_TRUE(StepUntil([&] { return engine::Time::FixedTime() > stepBefore; }, 10));
    int away = 0, moving = 0;
    for (const auto& bone : holder.ragdollBeh->Rigidbodies()) {
        ASSERT_FALSE(bone->IsKinematic());
        const glm::vec3 v = bone->Velocity();
        if (glm::length(v) < 0.5f) continue;
        ++moving;
        const glm::vec3 fromCentre = bone->WorldCenterOfMass() - centre;
        if (glm::dot(glm::normalize(glm::vec3(v.x, 0.0f, v.z)),
                     glm::normalize(glm::vec3(fromCentre.x, 0.0f, fromCentre.z))) > 0.5f)
            ++away;
    }
    EXPECT_GT(moving, 6);
    EXPECT_EQ(away, moving);
    Step(60);
    EXPECT_EQ(log.Count("onFail"), 1);
}

TEST_F(LevelControllerTest, ABallInFlightIsTakenByTheFirstDefenderOnlyAndTheThrowerIsSafe) {
    Start(3); // a defender in the first lane and a patrol across the second pass
    // Both defenders stand still on the path of the first pass, one behind the other.
    const glm::vec3 from = Hero(0).GetTransform().Position();
    const glm::vec3 to = Hero(1).GetTransform().Position();
    Enemy(0).speed = 0.0f;
    Enemy(1).speed = 0.0f;
    Place(Enemy(0), glm::mix(from, to, 0.45f));
    Place(Enemy(1), glm::mix(from, to, 0.6f));
    TapAndStep();
    TapAndStep();
    // The thrower walks into a third defender's reach during the throw: nothing happens.
    Step(3);
    TapAndStep();
    ASSERT_TRUE(StepUntil([&] { return Lost(); }, 180));
    EXPECT_EQ(log.Count("StartFlight Hero1 BallTargetPoint"), 1);
    EXPECT_EQ(BallNode()->Parent(), Enemy(0).GetBallSpot());
    EXPECT_EQ(Enemy(0).animBeh->GetCurrentAnim(), AnimType::Catch);
    EXPECT_NE(Enemy(1).animBeh->GetCurrentAnim(), AnimType::Catch);
    EXPECT_TRUE(Hero(0).animBeh->GetAnimator()->Enabled()) << "no ragdoll for a ball taken in the air";
    Step(60);
    EXPECT_EQ(log.Count("onFail"), 1);
    EXPECT_EQ(log.Count("onComplete"), 0);
}

TEST_F(LevelControllerTest, ActorsFarBehindTheRigAreHiddenOnEveryHundredthFrame) {
    struct Case {
        float rigZ;
        bool staysActive;
    };
    // A hero and a defender at z 10: hidden once the rig is more than 14 units past them.
    const Case cases[] = {{24.0f, true}, {24.01f, false}};
    for (const Case& c : cases) {
        Start(2);
        Place(Hero(2), {-2.5f, 0.0f, 10.0f});
        Place(Enemy(0), {5.0f, 0.0f, 10.0f});
        Step(97 - Frame());
        engine::Transform& rig = Instance().Camera()->GetTransform();
        rig.SetPosition({rig.Position().x, rig.Position().y, c.rigZ});
        Step(2); // frames 98 and 99: not a culling frame
        EXPECT_TRUE(Hero(2).GetGameObject().ActiveSelf()) << c.rigZ;
        Step(); // frame 100
        ASSERT_EQ(Frame(), 100);
        EXPECT_EQ(Hero(2).GetGameObject().ActiveSelf(), c.staysActive) << c.rigZ;
        EXPECT_EQ(Enemy(0).GetGameObject().ActiveSelf(), c.staysActive) << c.rigZ;
        EXPECT_TRUE(Hero(1).GetGameObject().ActiveSelf()) << "hero 1 stands ahead";
        session.reset();
    }
}

} // namespace
} // namespace handoff::testing
