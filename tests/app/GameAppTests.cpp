// A run's files at its end: once GameApp::CloseFiles returns, no file of the run is open any more
// and the disk holds everything a won level leaves there, exactly as after the whole teardown, so
// a release build may end the process at that point without tearing the world down.
#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "app/HeadlessMode.h"
#include "game/GameController.h"
#include "game/HeadlessSession.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/Ref.h"
#include "platform/services/PrintAnalyticsOutbox.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "support/ShellRun.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace game_app_tests {

namespace fs = std::filesystem;
using namespace handoff;

// What the next start finds in a data folder: the saved level and coins, and the analytics
// events waiting in the outbox (without their times, which are the wall clock's).
struct OnDisk {
    int level = 0;
    int coins = 0;
    std::vector<std::string> events;

    bool operator==(const OnDisk&) const = default;
};

void PrintTo(const OnDisk& disk, std::ostream* out) {
    *out << "level " << disk.level << ", coins " << disk.coins << ", outbox:";
    for (const std::string& event : disk.events) *out << "\n  " << event;
}

OnDisk Read(const fs::path& dataDir) {
    OnDisk found;
    {
        engine::KeyValueStore store(dataDir / engine::KeyValueStore::DefaultFileName);
        engine::PlayerPrefs::Bind(&store);
        found.level = MyPlayerPrefs::GetCurrentLevelNum();
        found.coins = MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
        engine::PlayerPrefs::Bind(nullptr);
    }
    std::ostringstream printed;
    engine::PrintAnalyticsOutbox(dataDir, printed);
    std::istringstream lines(printed.str());
    for (std::string line; std::getline(lines, line);)
        found.events.push_back(line.substr(line.find(' ') + 1));
    return found;
}

// The files of `dataDir` this process still holds open (the store, the outbox, their logs, the
// game's log), by name.
std::vector<std::string> FilesHeldOpenIn(const fs::path& dataDir) {
    std::vector<std::string> held;
    const fs::path folder = fs::canonical(dataDir);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.parent_path() == folder) held.push_back(target.filename().string());
    }
    return held;
}

std::string WinningTapsOfLevel1() {
    const handoff::testing::ShellRun solve = handoff::testing::RunPiped(std::string("'") + HANDOFF_BINARY +
                                                                        "' --solve 1 2>/dev/null");
    const size_t at = solve.out.find("win=");
    return at == std::string::npos ? "" : solve.out.substr(at + 4, solve.out.find('\n', at) - at - 4);
}

// Plays level 1 to its win in `dataDir` as `handoff --headless --level 1 --save` does; with
// `closeFilesFirst` the files are closed (and read) before the world is torn down.
OnDisk WinLevel1(const fs::path& dataDir, const std::string& taps, bool closeFilesFirst, OnDisk* beforeTeardown) {
    std::string error;
    std::optional<CommandLine> options = CommandLine::Parse(
        {"--headless", "--level", "1", "--save", "--taps", taps, "--data-dir", dataDir.string()}, error);
    EXPECT_TRUE(options) << error;
    if (!options) return {};
    {
        GameApp app(*options);
        EXPECT_TRUE(app.Start(error, true, true)) << error;
        engine::Ref<GameController> session;
        const HeadlessResult result = RunHeadless(app.World(), options->maxFrames, [&] {
            if (!session) session = engine::Ref<GameController>(GameController::Find(app.World()));
            return ToRunSnapshot(ReadSession(session.Get()), session.Get());
        });
        EXPECT_EQ(result.snapshot.outcome, RunOutcome::Won) << FormatResultLine(result);
        if (closeFilesFirst) {
            EXPECT_FALSE(FilesHeldOpenIn(dataDir).empty()) << "the run holds none of its files open";
            app.CloseFiles();
            EXPECT_EQ(FilesHeldOpenIn(dataDir), std::vector<std::string>{});
            *beforeTeardown = Read(dataDir);
        }
    }
    return Read(dataDir);
}

TEST(GameAppTests, AWinIsOnDiskOnceTheFilesAreClosedAsAfterTheWholeTeardown) {
    const std::string taps = WinningTapsOfLevel1();
    ASSERT_FALSE(taps.empty()) << "the bot found no win of level 1";

    handoff::testing::TempDirectory torn, closed;
    const OnDisk afterTeardown = WinLevel1(torn.Path(), taps, false, nullptr);
    EXPECT_EQ(afterTeardown.level, 2);
    EXPECT_GE(afterTeardown.events.size(), 3u) << "no level events reached the outbox";

    OnDisk beforeTeardown;
    const OnDisk closedThenTorn = WinLevel1(closed.Path(), taps, true, &beforeTeardown);
    EXPECT_EQ(beforeTeardown, afterTeardown) << "the files closed before the teardown hold less (or more)";
    EXPECT_EQ(closedThenTorn, beforeTeardown) << "the teardown after closing the files still wrote";
}

} // namespace game_app_tests
