// What the session does when a won level's save fails, and at the ends of the range a save can
// hold: the session never moves on past the store, the victory window tells the player and
// its claim button tries again (pressed where the player presses it), and the level and coin
// numbers stop where a save still reads back what was written.
#include "game/support/GameSessionFixture.h"

#include "game/LevelController.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "support/SqliteProbe.h"
#include "ui/MainUI.h"
#include "ui/VictoryWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace handoff::testing {
namespace {

using State = GameController::CycleState;
constexpr int kLargest = MyPlayerPrefs::LargestSavedInt;

class SaveOutcomeTests : public GameSessionFixture {
protected:
    int LinesWith(const std::string& fragment) const {
        int count = 0;
        for (const std::string& line : log.Lines())
            count += line.find(fragment) != std::string::npos;
        return count;
    }
    static void Save(int level, int coins) {
        MyPlayerPrefs::SetCurrentLevelNum(level);
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, coins);
    }
    bool RunUntilWon() {
        return StepUntil([&] { return Game().State() == State::Won; }, 900);
    }
    VictoryWindow& Victory() { return *UI().victoryWindow; }
    // A pointer press at the centre of the claim button, through the UI's hit-testing.
    void TapClaim() { TapOn(*Victory().claimBtn); }
};

TEST_F(SaveOutcomeTests, AFailedSaveKeepsTheSessionWithTheStoreAndTheClaimButtonTriesAgain) {
    Save(11, 20);
    {
        // Every write to the store fails, as a full disk or a locked file would make it.
        SqliteProbe probe(StorePath());
        probe.Execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'no room'); END;"
                      "CREATE TRIGGER refuse_update BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    }
    Start(std::nullopt, kWinTemplateOne);
    ASSERT_TRUE(RunUntilWon());
    ASSERT_GT(Level().CoinsCollectedCount(), 0);
    // The window opens after the goal's celebration.
    ASSERT_TRUE(StepUntil([&] { return Victory().GetGameObject().ActiveSelf(); }, 300));

    EXPECT_FALSE(Game().ProgressSaved());
    EXPECT_EQ(Game().CurrentLevelNum(), 11) << "the session must stay where the store is";
    EXPECT_EQ(Game().CoinsCount(), 20);
    EXPECT_EQ(LinesWith("Progress not saved to '" + StorePath().string() + "'"), 1);
    EXPECT_TRUE(log.Contains("no room"));
    ASSERT_TRUE(Victory().saveStatusLabel);
    EXPECT_TRUE(Victory().saveStatusLabel->GetGameObject().ActiveInHierarchy());
    EXPECT_NE(Victory().saveStatusLabel->GetText().find("not saved"), std::string::npos);
    EXPECT_EQ(Victory().claimLabel->GetText(), "Save again");

    // Past the opening animation, then the player presses the button, twice with the fault
    // still there: each press tries again and the window stays.
    Step(20);
    for (int press = 0; press < 2; ++press) {
        TapClaim();
        Step(5);
        EXPECT_EQ(Game().State(), State::Won);
        EXPECT_FALSE(Victory().IsClosingStarted());
        EXPECT_EQ(Game().CyclesStarted(), 1);
    }
    EXPECT_EQ(LinesWith("Progress not saved to"), 3);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 11);

    // The fault goes away; the next press saves and goes on to the next level.
    SqliteProbe(StorePath()).Execute("DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;");
    TapClaim();
    EXPECT_TRUE(Game().ProgressSaved());
    EXPECT_TRUE(Victory().IsClosingStarted());
    ASSERT_TRUE(StepUntil([&] { return Game().State() == State::Playing; }, 120));
    EXPECT_EQ(Game().CycleLevelNum(), 12);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 12);
    EXPECT_GT(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 20);

    // The next showing of the window is a plain one again.
    Level().OnComplete();
    ASSERT_EQ(Game().State(), State::Won);
    ASSERT_TRUE(StepUntil([&] { return Victory().GetGameObject().ActiveSelf() && !Victory().IsClosingStarted(); }, 300));
    EXPECT_FALSE(Victory().saveStatusLabel->GetGameObject().ActiveSelf());
    EXPECT_EQ(Victory().claimLabel->GetText(), "Claim");
}

TEST_F(SaveOutcomeTests, LevelsAndCoinsStopWhereASaveStillReadsBackWhatWasWritten) {
    // The largest number the encoding round-trips, and the first one it does not.
    MyPlayerPrefs::SetCurrentLevelNum(kLargest);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), kLargest);
    MyPlayerPrefs::SetCurrentLevelNum(kLargest + 1);
    EXPECT_NE(MyPlayerPrefs::GetCurrentLevelNum(), kLargest + 1);

    // Level 195,225,781 plays template 1, whose run picks up coins: the total stops at the largest.
    Save(kLargest - 5, kLargest - 1);
    Start(std::nullopt, kWinTemplateOne);
    ASSERT_TRUE(RunUntilWon());
    ASSERT_GT(Level().CoinsCollectedCount(), 1);
    EXPECT_TRUE(Game().ProgressSaved());
    Reopen();
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), kLargest - 4);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), kLargest);
}

TEST_F(SaveOutcomeTests, TheLastLevelIsPlayedAgainAfterAWinAndNoLevelNumberGoesPastIt) {
    struct Case {
        const char* what;
        std::optional<int> commandLineLevel;
        int saved;
    };
    const Case cases[] = {
        {"the saved last level", std::nullopt, kLargest},
        {"a command-line level past it", std::numeric_limits<int32_t>::max(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Save(c.saved, 0);
        Start(c.commandLineLevel);
        EXPECT_EQ(Game().CycleLevelNum(), kLargest);
        Level().OnComplete();
        ASSERT_EQ(Game().State(), State::Won);
        EXPECT_TRUE(Game().ProgressSaved());
        EXPECT_EQ(Game().CurrentLevelNum(), kLargest);
        EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), kLargest);
        session.reset();
    }
}

} // namespace
} // namespace handoff::testing
