// The settings window as a player reaches it: taps on the HUD's gear, the switches and the
// close button at their screen positions, in a whole session, on a first, second and third
// showing.
#include "game/support/GameSessionFixture.h"

#include "actors/HeroBehaviour.h"
#include "game/LevelController.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/audio/Sound.h"
#include "platform/core/Time.h"
#include "platform/haptics/Haptics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"
#include "ui/MainUI.h"
#include "ui/SettingsWindow.h"

#include <gtest/gtest.h>

namespace handoff::testing {
namespace {

class SettingsWindowTest : public GameSessionFixture {
protected:
    SettingsWindow& Window() { return *UI().settingsWindow; }
    bool Shown() { return Window().GetGameObject().ActiveSelf(); }
    void OpenAndSettle() {
        TapOn(*UI().settingsButton);
        ASSERT_TRUE(Shown());
        Step(20); // past the opening animation, so the panel stands still
    }
    void CloseAndSettle() {
        TapOn(*UI().settingsWindow->closeButtons.front());
        Step(20);
        ASSERT_FALSE(Shown());
    }
};

TEST_F(SettingsWindowTest, TheGearOpensAWindowWhoseSwitchesSaveAndApplyAtOnceOnEveryShowing) {
    Start(1);
    ASSERT_FALSE(Shown());
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        OpenAndSettle();
        // Each showing reads what was saved: all on at first, then flipped by every showing.
        const bool expected = showing % 2 == 1;
        EXPECT_EQ(Window().soundToggle->IsOn(), expected);
        EXPECT_EQ(Window().vibrationToggle->IsOn(), expected);
        EXPECT_EQ(Window().shareUsageToggle->IsOn(), expected);

        TapOn(*Window().soundToggle->GetButton());
        TapOn(*Window().vibrationToggle->GetButton());
        TapOn(*Window().shareUsageToggle->GetButton());
        EXPECT_EQ(MyPlayerPrefs::IsSoundOn(), !expected);
        EXPECT_EQ(MyPlayerPrefs::IsVibrationOn(), !expected);
        EXPECT_EQ(MyPlayerPrefs::IsShareUsageDataOn(), !expected);
        EXPECT_EQ(engine::Sound::Current().IsMuted(), expected);
        EXPECT_EQ(engine::Haptics::Current().IsEnabled(), !expected);
        EXPECT_EQ(Window().soundToggle->IsOn(), !expected);
        CloseAndSettle();
    }
    // A restart reads the last choices.
    Reopen();
    EXPECT_FALSE(MyPlayerPrefs::IsSoundOn());
    EXPECT_FALSE(MyPlayerPrefs::IsVibrationOn());
    EXPECT_FALSE(MyPlayerPrefs::IsShareUsageDataOn());
}

TEST_F(SettingsWindowTest, TheLevelStandsStillWhileTheWindowIsOpenAndGoesOnAfter) {
    Start(1);
    TapAndStep(); // the run starts
    ASSERT_TRUE(Level().IsLevelStarted());
    Step(10);
    OpenAndSettle();
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    const glm::vec3 standing = Hero(0).GetTransform().Position();
    const int coins = Level().CoinsCollectedCount();
    Step(60);
    SpaceAndStep(); // not a pass: the player is in the settings
    EXPECT_EQ(Hero(0).GetTransform().Position(), standing);
    EXPECT_EQ(HolderIndex(), 0);
    EXPECT_EQ(Level().CoinsCollectedCount(), coins);
    // A tap on the dimmer beside the panel is the window's, not the game's.
    PressAtAndStep({5.0f, 5.0f});
    EXPECT_EQ(HolderIndex(), 0);

    CloseAndSettle();
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    Step(5);
    EXPECT_GT(Hero(0).GetTransform().Position().z, standing.z) << "the run goes on";
}

} // namespace
} // namespace handoff::testing
