// The session controller over whole level cycles, headless: start-up from the store, the
// victory save (one transaction, before the claim), the defeat that saves nothing, and the
// next cycle through the dispatcher after a window's press.
#include "game/support/GameSessionFixture.h"

#include "foundation/MainThreadDispatcher.h"
#include "game/LevelController.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/World.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "support/SqliteProbe.h"
#include "ui/DefeatWindow.h"
#include "ui/MainUI.h"
#include "ui/VictoryWindow.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace handoff::testing {
namespace {

using State = GameController::CycleState;

const std::vector<int> kRunThroughTemplateOne = kWinTemplateOne;

// A raw connection to the store's file, for what the store itself does not show.
class RawStore {
public:
    explicit RawStore(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db); }
    ~RawStore() { sqlite3_close(db); }
    void Execute(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    // The keys written, in order, as recorded by the triggers of RecordWrites.
    std::vector<std::u16string> WrittenKeys() {
        std::vector<std::u16string> keys;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT key FROM written ORDER BY seq", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int bytes = sqlite3_column_bytes(statement, 0);
            std::u16string key(static_cast<size_t>(bytes) / 2, u'\0');
            std::memcpy(key.data(), sqlite3_column_blob(statement, 0), static_cast<size_t>(bytes));
            keys.push_back(key);
        }
        sqlite3_finalize(statement);
        return keys;
    }
    void RecordWrites() {
        Execute("CREATE TABLE written (seq INTEGER PRIMARY KEY, key BLOB);"
                "CREATE TRIGGER written_insert AFTER INSERT ON prefs BEGIN INSERT INTO written (key) VALUES "
                "(NEW.key); END;"
                "CREATE TRIGGER written_update AFTER UPDATE ON prefs BEGIN INSERT INTO written (key) VALUES "
                "(NEW.key); END;");
    }
    // The second write of a transaction fails, as if the game were killed between the two.
    void RefuseTheSecondWrite() {
        RecordWrites();
        Execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON prefs WHEN (SELECT count(*) FROM written) > 0 "
                "BEGIN SELECT RAISE(ABORT, 'killed'); END;"
                "CREATE TRIGGER refuse_update BEFORE UPDATE ON prefs WHEN (SELECT count(*) FROM written) > 0 "
                "BEGIN SELECT RAISE(ABORT, 'killed'); END;");
    }

private:
    sqlite3* db = nullptr;
};

class GameControllerTest : public GameSessionFixture {
protected:
    std::string CoinsShown() { return UI().collectedCoinsLabel->GetText(); }
    std::string LevelShown() { return UI().levelNumText->GetText(); }
    bool VictoryShown() { return UI().victoryWindow->GetGameObject().ActiveSelf(); }
    bool DefeatShown() { return UI().defeatWindow->GetGameObject().ActiveSelf(); }
    // Saves a level number and a coin total as an earlier run would have.
    static void Save(int level, int coins) {
        MyPlayerPrefs::SetCurrentLevelNum(level);
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, coins);
    }
    bool RunUntil(State state, int maxFrames = 900) {
        return StepUntil([&] { return Game().State() == state; }, maxFrames);
    }
};

TEST_F(GameControllerTest, AFirstRunStartsLevelOneWithNoCoins) {
    Start(std::nullopt);
    EXPECT_EQ(Game().CycleLevelNum(), 1);
    EXPECT_EQ(Game().State(), State::Playing);
    EXPECT_EQ(LevelShown(), "Level 1");
    EXPECT_EQ(CoinsShown(), "0");
    EXPECT_TRUE(UI().mainScreenUiContainer->ActiveSelf());
    EXPECT_EQ(log.Count("GetLevelPref 1"), 1);
    EXPECT_EQ(engine::World::Current().TargetFrameRate(), 60);
    // The long-lived objects survived the load of the level scene.
    EXPECT_EQ(Game().GetGameObject().GetScene(), &session->World().SurvivorScene());
    EXPECT_EQ(UI().GetGameObject().GetScene(), &session->World().SurvivorScene());
    EXPECT_TRUE(MainThreadDispatcher::Instance());
}

TEST_F(GameControllerTest, AWinSavesTheNextLevelAndTheNewTotalTogetherBeforeTheClaim) {
    // Level 11 plays template 1 again; the player sees and saves the real number.
    Save(11, 20);
    RawStore raw(StorePath());
    raw.RecordWrites();
    Start(std::nullopt, kRunThroughTemplateOne);
    EXPECT_EQ(LevelShown(), "Level 11");
    EXPECT_EQ(log.Count("GetLevelPref 1"), 1);
    ASSERT_TRUE(RunUntil(State::Won));
    const int reward = Level().CoinsCollectedCount();
    EXPECT_GT(reward, 0);

    // The window opens after the celebration; the counting up of its coins ends after that.
    ASSERT_TRUE(StepUntil([&] { return VictoryShown(); }, 300));
    Step(60);
    EXPECT_FALSE(UI().mainScreenUiContainer->ActiveSelf());
    EXPECT_EQ(UI().victoryWindow->coinsLabel->GetText(), "+" + std::to_string(reward));
    EXPECT_EQ(UI().victoryWindow->levelLabel->GetText(), "Level 11");
    // Saved while the window is still up, before anything is pressed.
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 12);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 20 + reward);
    EXPECT_EQ(raw.WrittenKeys(),
              (std::vector<std::u16string>{std::u16string(MyPlayerPrefs::KEY_CurrentLevelNum),
                                           MyPlayerPrefs::KEY_CurrencyCount(CurrencyType::Coins)}));
    EXPECT_EQ(log.Count("onComplete"), 1);

    // A restart of the game finds the progress as saved (without the probe's own tables,
    // which would make the store take the file for another program's).
    raw.Execute("DROP TRIGGER written_insert; DROP TRIGGER written_update; DROP TABLE written;");
    Reopen();
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 12);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 20 + reward);
}

TEST_F(GameControllerTest, AWinInterruptedBetweenItsTwoWritesSavesNeither) {
    Save(11, 20);
    RawStore raw(StorePath());
    raw.RefuseTheSecondWrite();
    Start(std::nullopt, kRunThroughTemplateOne);
    ASSERT_TRUE(RunUntil(State::Won));
    ASSERT_TRUE(StepUntil([&] { return VictoryShown(); }, 300));
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 11) << "the level number must not land without the coins";
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 20);
    EXPECT_TRUE(log.Contains("killed"));
}

TEST_F(GameControllerTest, TheClaimStartsTheNextLevelThroughTheDispatcherAndOnlyOnce) {
    Save(11, 20);
    Start(std::nullopt, kRunThroughTemplateOne);
    ASSERT_TRUE(RunUntil(State::Won));
    const int total = Game().CoinsCount();
    ASSERT_EQ(Game().CyclesStarted(), 1);
    ASSERT_TRUE(StepUntil([&] { return VictoryShown(); }, 300));
    Step(20); // past the opening animation

    ASSERT_TRUE(engine::UiSystem::PressButton("ClaimButton"));
    // The press has returned and nothing has started yet: the window closes, the next cycle
    // waits in the dispatcher.
    EXPECT_EQ(Game().State(), State::Won);
    EXPECT_EQ(Game().CyclesStarted(), 1);
    EXPECT_TRUE(UI().victoryWindow->IsClosingStarted());
    EXPECT_EQ(MainThreadDispatcher::Instance()->QueuedCount(), 1u);
    // A second press before the next level has loaded.
    engine::UiSystem::PressButton("ClaimButton");
    EXPECT_EQ(MainThreadDispatcher::Instance()->QueuedCount(), 1u);

    Step();
    EXPECT_EQ(Game().CyclesStarted(), 2);
    EXPECT_EQ(Game().State(), State::Playing);
    EXPECT_EQ(Game().CycleLevelNum(), 12);
    EXPECT_EQ(Level().LevelNumber(), 12);
    EXPECT_EQ(LevelShown(), "Level 12");
    EXPECT_EQ(CoinsShown(), std::to_string(total));
    EXPECT_EQ(log.Count("GetLevelPref 2"), 1);
    // A cycle asked for while one is playing starts nothing.
    Game().InitLevel();
    Step(30);
    EXPECT_EQ(Game().CyclesStarted(), 2);
    EXPECT_EQ(log.Count("GetLevelPref 2"), 1);
    EXPECT_TRUE(log.Contains("InitLevel refused"));
}

TEST_F(GameControllerTest, ADefeatSavesNothingAndTheRestartPlaysTheLevelAgainFromTheSavedTotal) {
    Save(2, 20);
    const int64_t rowsBefore = [&] {
        SqliteProbe probe(StorePath());
        return probe.RowCount();
    }();
    // Template 2: the first runner picks up the coins of its lane, then runs into the defender.
    Start(std::nullopt, {2});
    const std::size_t objectsAtStart = session->World().ObjectCount();
    std::vector<std::string> shown{CoinsShown()};
    ASSERT_TRUE(StepUntil(
        [&] {
            if (CoinsShown() != shown.back()) shown.push_back(CoinsShown());
            return Game().State() == State::Lost;
        },
        600));
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(shown.begin(), shown.begin() + 4)),
              (std::vector<std::string>{"20", "21", "22", "23"}));
    ASSERT_TRUE(StepUntil([&] { return DefeatShown(); }, 120)) << "after the slowed interception";
    EXPECT_EQ(log.Count("onFail"), 1);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 2);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 20);
    {
        SqliteProbe probe(StorePath());
        EXPECT_EQ(probe.RowCount(), rowsBefore);
    }

    ASSERT_TRUE(engine::UiSystem::PressButton("RestartButton"));
    EXPECT_EQ(Game().State(), State::Lost) << "the next cycle starts after the press";
    Step();
    EXPECT_EQ(Game().CyclesStarted(), 2);
    EXPECT_EQ(Game().CycleLevelNum(), 2);
    EXPECT_EQ(CoinsShown(), "20");
    EXPECT_EQ(Level().CoinsCollectedCount(), 0);
    EXPECT_FALSE(Level().IsLevelStarted());
    EXPECT_EQ(log.Count("GetLevelPref 2"), 2);
    // The lost level is gone with its scene: the restarted one holds what the first start held.
    EXPECT_EQ(session->World().ObjectCount(), objectsAtStart);
}

} // namespace
} // namespace handoff::testing

namespace handoff::testing {
namespace {

// The x2 offer on the victory window, pressed at its screen position: the placeholder advert
// back-end grants the reward at once, and the level and the doubled total are written together.
// The first showing follows a played win, the second a level ended as won after its first coins.
TEST_F(GameControllerTest, TheX2OfferSavesTwiceTheCoinsInOneSaveOnEveryShowing) {
    Save(11, 20);
    RawStore raw(StorePath());
    Start(std::nullopt, kRunThroughTemplateOne);
    int expected = 20;
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        if (showing == 2) {
            // The first tap of the level comes once the closing window has gone: taps during
            // its close are the window's.
            ASSERT_TRUE(StepUntil([&] { return !UI().IsAnyWindowOpened(); }, 120));
            TapAndStep();
            ASSERT_TRUE(StepUntil([&] { return Level().CoinsCollectedCount() > 0; }, 600));
            Level().OnComplete();
        }
        ASSERT_TRUE(RunUntil(State::Won));
        const int reward = Level().CoinsCollectedCount();
        ASSERT_GT(reward, 0);
        ASSERT_TRUE(StepUntil([&] { return VictoryShown(); }, 300));
        Step(20); // past the opening animation
        engine::Button& x2 = *UI().victoryWindow->doubleBtn;
        ASSERT_TRUE(x2.GetGameObject().ActiveInHierarchy()) << "a rewarded video is available";
        ASSERT_TRUE(x2.IsInteractable());

        raw.RecordWrites();
        TapOn(x2);
        expected += 2 * reward;
        EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), expected);
        EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 11 + showing);
        EXPECT_EQ(raw.WrittenKeys(),
                  (std::vector<std::u16string>{std::u16string(MyPlayerPrefs::KEY_CurrentLevelNum),
                                               MyPlayerPrefs::KEY_CurrencyCount(CurrencyType::Coins)}));
        raw.Execute("DROP TRIGGER written_insert; DROP TRIGGER written_update; DROP TABLE written;");
        EXPECT_TRUE(UI().victoryWindow->IsClosingStarted());
        // The showing is answered: a claim now starts no second cycle and saves nothing more.
        engine::UiSystem::PressButton("ClaimButton");
        EXPECT_EQ(MainThreadDispatcher::Instance()->QueuedCount(), 1u);
        EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), expected);
        ASSERT_TRUE(StepUntil([&] { return Game().State() == State::Playing; }, 120));
        EXPECT_EQ(Game().CoinsCount(), expected);
        EXPECT_EQ(CoinsShown(), std::to_string(expected));
    }
    EXPECT_EQ(Game().CyclesStarted(), 3);
}

// The interstitial pacing runs in the game from the first win on: after 120 counted seconds
// in a level the controller asks the back-end (the placeholder refuses, as it always does).
TEST_F(GameControllerTest, InterstitialsArePacedOnlyOnceThePlayerHasWon) {
    const int twoMinutes = 122 * 60;
    for (int savedLevel : {1, 3}) {
        SCOPED_TRACE(savedLevel);
        Save(savedLevel, 0);
        Start(std::nullopt); // nobody taps: the holder waits at the start
        Step(twoMinutes);
        ASSERT_EQ(Game().State(), State::Playing);
        EXPECT_EQ(log.Count("TryShowInterstitial") > 0, savedLevel > 1);
        session.reset();
        log.Clear();
    }
}

// The count of the interstitial timer goes on through level loads: a level lost and restarted
// by a press on Try again after a minute leaves the first try at two minutes from the start,
// not two minutes from the restart.
TEST_F(GameControllerTest, TheInterstitialCountGoesOnThroughARestartedLevel) {
    Save(2, 0); // a player who has won before
    Start(std::nullopt, {2}); // template 2: the first runner runs into the defender
    ASSERT_TRUE(StepUntil([&] { return DefeatShown(); }, 600));
    ASSERT_TRUE(StepUntil([&] { return Frame() >= 60 * 60; }, 60 * 60));
    Step(20); // the window's opening is long over
    TapOn(*UI().defeatWindow->restartBtn);
    ASSERT_TRUE(StepUntil([&] { return Game().CyclesStarted() == 2 && Game().State() == State::Playing; }, 120));
    const int restartFrame = Frame();
    ASSERT_TRUE(StepUntil([&] { return log.Count("TryShowInterstitial") > 0; }, 150 * 60));
    EXPECT_NEAR(Frame(), 120 * 60, 3 * 60) << "restarted at frame " << restartFrame;
}

} // namespace
} // namespace handoff::testing
