// The two endings as a player sees them, frame by frame on the virtual clock: the interception
// slowed with the knock-down in view before the defeat window, and the goal held, with
// confetti and the coins flying to the counter, before the victory window counts its coins up.
#include "game/support/GameSessionFixture.h"

#include "actors/CameraController.h"
#include "actors/HeroBehaviour.h"
#include "app/SceneList.h"
#include "game/LevelBot.h"
#include "game/LevelController.h"
#include "game/LevelInstancesLocator.h"
#include "game/LineMarkerBeh.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/ui/Text.h"
#include "ui/CoinsToCounterBeh.h"
#include "ui/MainUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace handoff::testing {
namespace {

using State = GameController::CycleState;

class EndingMomentsTest : public GameSessionFixture {
protected:
    bool VictoryShown() { return UI().victoryWindow->GetGameObject().ActiveSelf(); }
    bool DefeatShown() { return UI().defeatWindow->GetGameObject().ActiveSelf(); }
    int ConfettiParticles() {
        int count = 0;
        session->World().ForEachObject(false, [&](engine::GameObject& object) {
            if (object.Name() != "Red" && object.Name() != "Blue") return;
            if (auto* emitter = object.GetComponent<engine::ParticleEmitter>()) count += emitter->ParticleCount();
        });
        return count;
    }
    static int Frames(float seconds) { return static_cast<int>(std::lround(seconds * 60.0f)); }
};

TEST_F(EndingMomentsTest, AnInterceptionPlaysSlowedWithTheKnockDownInViewBeforeTheDefeatWindow) {
    BotSettings settings;
    settings.buildList = BuildScenes();
    const BotReport report = SolveLevel(2, settings);
    ASSERT_TRUE(report.loss.has_value());
    Start(2, report.loss->taps);
    ASSERT_TRUE(StepUntil([&] { return Game().State() == State::Lost; }, 3600));
    // In the frame the ball is lost: slowed, the aim line gone, no window yet.
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), GameController::kInterceptionTimeScale);
    EXPECT_FALSE(Level().LineMarker()->GetGameObject().ActiveSelf());
    EXPECT_FALSE(DefeatShown());

    const int lostAt = Frame();
    CameraController& rig = *Instance().Camera();
    int inView = 0;
    while (!DefeatShown() && Frame() - lostAt < 120) {
        EXPECT_FLOAT_EQ(engine::Time::TimeScale(), GameController::kInterceptionTimeScale) << Frame() - lostAt;
        inView += rig.IsPointInView(Hero(0).GetTransform().Position()) ? 1 : 0;
        Step();
    }
    ASSERT_TRUE(DefeatShown());
    const int held = Frame() - lostAt;
    EXPECT_NEAR(held, Frames(GameController::kInterceptionHoldSeconds), 1);
    EXPECT_EQ(inView, held) << "the first runner, knocked down, stays in view throughout";
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 1.0f) << "the window opens at full speed";
}

TEST_F(EndingMomentsTest, AGoalIsHeldWithConfettiAndTheCoinsFlyToTheCounterBeforeTheVictoryWindow) {
    Start(1, kWinTemplateOne);
    ASSERT_TRUE(StepUntil([&] { return Game().State() == State::Won; }, 1200));
    const int reward = Level().CoinsCollectedCount();
    ASSERT_GT(reward, 0);
    const int wonAt = Frame();
    EXPECT_FALSE(VictoryShown());
    EXPECT_EQ(UI().collectedCoinsLabel->GetText(), "0") << "back at the saved total, the coins at the goal";
    Step(2);
    EXPECT_GT(ConfettiParticles(), 0);

    // The hold, then the flight: the counter counts up to the new total, a coin at a time.
    std::vector<std::string> counted{UI().collectedCoinsLabel->GetText()};
    while (!VictoryShown() && Frame() - wonAt < 400) {
        Step();
        if (UI().collectedCoinsLabel->GetText() != counted.back()) counted.push_back(UI().collectedCoinsLabel->GetText());
        if (Frame() - wonAt < Frames(GameController::kGoalHoldSeconds) - 1)
            EXPECT_EQ(counted.size(), 1u) << "nothing flies during the hold";
    }
    ASSERT_TRUE(VictoryShown());
    const int waited = Frame() - wonAt;
    EXPECT_NEAR(waited, Frames(GameController::kGoalHoldSeconds + CoinsToCounterBeh::FlightDuration(reward)), 2);
    EXPECT_EQ(counted.back(), std::to_string(reward));
    EXPECT_GE(counted.size(), 3u) << "counted up, not jumped";

    // The window counts the level's coins up from nothing.
    const std::string& opening = UI().victoryWindow->coinsLabel->GetText();
    EXPECT_NE(opening, "+" + std::to_string(reward));
    Step(Frames(VictoryWindow::kCountUpSeconds) + 1);
    EXPECT_EQ(UI().victoryWindow->coinsLabel->GetText(), "+" + std::to_string(reward));
}

} // namespace
} // namespace handoff::testing
