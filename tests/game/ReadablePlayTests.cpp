// What shows the player how the level goes, headless and played by taps at frames: the
// tutorial's tapping hand (and its second showing on level 1 as the first pass comes due)
// and the HUD's progress bar following the ball from the start to the goal.
#include "game/support/GameSessionFixture.h"

#include "actors/BallBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "game/LevelController.h"
#include "game/LevelExitBeh.h"
#include "game/LevelInstancesLocator.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "ui/LevelProgressBar.h"
#include "ui/MainUI.h"
#include "ui/TutorialHandBeh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace handoff::testing {
namespace {

class ReadablePlayTest : public GameSessionFixture {
protected:
    bool HintShown() { return UI().tutorialWidget->ActiveInHierarchy(); }
    TutorialHandBeh& Hand() { return *UI().tutorialWidget->GetComponent<TutorialHandBeh>(); }
    LevelProgressBar& Bar() { return *UI().progressBar; }
    // The ground distance from the holder to the nearest defender ahead of it.
    float DefenderAhead() {
        const glm::vec3 holder = Level().CurrentHero()->GetTransform().Position();
        float nearest = 1e9f;
        for (const auto& enemy : *Instance().Enemies()) {
            const glm::vec3 at = enemy->GetTransform().Position();
            if (at.z > holder.z)
                nearest = std::min(nearest, glm::distance(glm::vec2(at.x, at.z), glm::vec2(holder.x, holder.z)));
        }
        return nearest;
    }
};

TEST_F(ReadablePlayTest, TheHandTapsAndOnLevelOneComesBackAsTheFirstPassComesDue) {
    Start(1);
    ASSERT_TRUE(HintShown());
    // Over one tap cycle the hand goes down and back up, and the ripple shows only after the press.
    engine::RectTransform& hand = *Hand().hand;
    const float rest = hand.anchoredPosition.y;
    float lowest = rest;
    int rippleFrames = 0;
    int pressedFrames = 0;
    for (int frame = 0; frame < 66; ++frame) {
        Step();
        lowest = std::min(lowest, hand.anchoredPosition.y);
        if (Hand().ripple->color.a > 0.01f) ++rippleFrames;
        if (Hand().IsPressed()) ++pressedFrames;
    }
    EXPECT_LT(lowest, rest - 20.0f) << "the hand presses down";
    EXPECT_GT(rippleFrames, 10);
    EXPECT_LT(rippleFrames, 50) << "the ripple fades before the next tap";
    EXPECT_GT(pressedFrames, 0);

    TapAndStep();
    EXPECT_FALSE(HintShown()) << "the run has started";
    ASSERT_TRUE(StepUntil([&] { return HintShown(); }, 90)) << "the hand comes back before the defender";
    EXPECT_EQ(HolderIndex(), 0) << "no pass yet";
    const float distance = DefenderAhead();
    EXPECT_LE(distance, LevelController::kPassHintDistance);
    EXPECT_GT(distance, 5.0f) << "with time left to react";
    EXPECT_LT(Hand().Phase(), 0.05f) << "the showing starts with a press";

    TapAndStep(); // the pass
    EXPECT_FALSE(HintShown());
    ASSERT_TRUE(StepUntil([&] { return HolderIndex() == 1; }, 120));
    for (int frame = 0; frame < 240; ++frame) {
        Step();
        ASSERT_FALSE(HintShown()) << "only the first pass is shown, frame " << Frame();
    }
}

TEST_F(ReadablePlayTest, OnlyLevelOneShowsTheHandAgainAfterTheFirstTap) {
    // Level 2 runs into its first defender; level 11 plays template 1 again, without the lesson.
    for (const int level : {2, 11}) {
        SCOPED_TRACE(level);
        Start(level);
        EXPECT_TRUE(HintShown()) << "every level starts with the hint";
        TapAndStep();
        for (int frame = 0; frame < 150 && !Level().IsLevelEnded(); ++frame) {
            Step();
            ASSERT_FALSE(HintShown()) << "frame " << Frame();
        }
        session.reset();
    }
}

TEST_F(ReadablePlayTest, TheProgressBarFollowsTheBallFromTheStartToTheGoal) {
    Start(1, kWinTemplateOne);
    const float startZ = Level().Ball()->GetTransform().Position().z;
    const float goalZ = Instance().LevelExit()->GetTargetPoint()->Position().z;
    EXPECT_EQ(Bar().Progress(), 0.0f);
    float shown = 0.0f;
    float furthest = 0.0f;
    bool checkedMidway = false;
    while (!Level().IsLevelEnded() && Frame() < 900) {
        Step();
        ASSERT_GE(Bar().Progress(), shown) << "the bar never goes back, frame " << Frame();
        shown = Bar().Progress();
        EXPECT_FLOAT_EQ(Bar().fill->anchorMax.x, shown);
        EXPECT_FLOAT_EQ(Bar().knob->anchorMin.x, shown);
        if (Level().IsLevelEnded()) break;
        // The bar reads the ball during the frame's updates, and the ball moves on after them:
        // within a frame's move (a percent of the way) of the furthest point seen here.
        furthest = std::max(furthest, (Level().Ball()->GetTransform().Position().z - startZ) / (goalZ - startZ));
        EXPECT_NEAR(shown, std::clamp(furthest, 0.0f, 1.0f), 0.01f) << "frame " << Frame();
        if (HolderIndex() == 2 && !checkedMidway) {
            checkedMidway = true;
            EXPECT_GT(shown, 0.4f);
            EXPECT_LT(shown, 0.7f);
        }
    }
    ASSERT_EQ(Game().State(), GameController::CycleState::Won);
    EXPECT_TRUE(checkedMidway);
    EXPECT_EQ(Bar().Progress(), 1.0f) << "the ball is in the goal";
}

} // namespace
} // namespace handoff::testing
