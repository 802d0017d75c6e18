// The save store under damage, faults and a second copy of the game, met by the real binary
// against a temporary data directory: no progress is ever read wrong without a word, the
// player is never locked out, and a win that could not be saved is never reported as a win.
// Faults come from the outside only: strace injects errors into the binary's own system calls,
// a small or read-only file system is mounted in a private mount namespace, another SQLite
// connection holds the store's write lock.
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "support/FileBytes.h"
#include "support/ShellRun.h"
#include "support/SqliteProbe.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace save_store_tests {

namespace fs = std::filesystem;
using handoff::MyPlayerPrefs;
using handoff::testing::OneLineHolds;
using handoff::testing::RunShell;
using handoff::testing::ShellRun;
using handoff::testing::SqliteProbe;
using handoff::testing::TempDirectory;

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string Game(const std::string& arguments, const fs::path& dataDir) {
    return std::string("'") + HANDOFF_BINARY + "' " + arguments + " --data-dir " + Quoted(dataDir);
}

// LeakSanitizer cannot work under ptrace.
std::string Traced(const std::string& straceArguments, const std::string& gameCommand) {
    return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o /dev/null " + straceArguments + " " +
           gameCommand;
}

int LinesWith(const std::string& text, const std::string& fragment) {
    int count = 0;
    size_t at = 0;
    while ((at = text.find(fragment, at)) != std::string::npos) {
        ++count;
        at += fragment.size();
    }
    return count;
}

void Save(const fs::path& dataDir, int level, int coins) {
    engine::KeyValueStore store(dataDir / engine::KeyValueStore::DefaultFileName);
    engine::PlayerPrefs::Bind(&store);
    MyPlayerPrefs::SetCurrentLevelNum(level);
    MyPlayerPrefs::SetCurrencyCount(handoff::CurrencyType::Coins, coins);
    MyPlayerPrefs::SetSoundOn(false);
    engine::PlayerPrefs::Bind(nullptr);
}

// The winning taps of a template, from the bot (once per template and test run).
const std::string& WinningTaps(int templateNumber) {
    static std::map<int, std::string> found;
    std::string& taps = found[templateNumber];
    if (taps.empty()) {
        ShellRun solve = RunShell(std::string("'") + HANDOFF_BINARY + "' --solve " + std::to_string(templateNumber));
        const size_t at = solve.out.find("win=");
        if (at != std::string::npos) taps = solve.out.substr(at + 4, solve.out.find('\n', at) - at - 4);
    }
    return taps;
}

// "level=N ..." of a one-frame start: the progress the next start reads.
std::string ProgressRead(const fs::path& dataDir) {
    ShellRun run = RunShell(Game("--headless --frames 1", dataDir));
    return run.out.substr(0, run.out.find(" outcome="));
}

bool Available(const std::string& command) {
    return RunShell(command + " >/dev/null").exitCode == 0;
}

std::vector<fs::path> SetAside(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("prefs.sqlite.damaged-", 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm"))
            found.push_back(entry.path());
    }
    return found;
}

class SaveStoreBinaryTests : public ::testing::Test {
protected:
    void SetUp() override { store = data.Path() / engine::KeyValueStore::DefaultFileName; }
    TempDirectory data;
    fs::path store;
};

// The key as a SQL blob literal: keys are kept as UTF-16LE bytes.
std::string KeyBlob(std::u16string_view key) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "X'";
    for (char16_t unit : key)
        for (int byte : {unit & 0xFF, unit >> 8}) {
            hex += digits[byte >> 4];
            hex += digits[byte & 0xF];
        }
    return hex + "'";
}

std::string SetRaw(std::u16string_view key, const std::string& kindAndValue) {
    return "UPDATE prefs SET " + kindAndValue + " WHERE key = " + KeyBlob(key);
}

// A level or coin total this game never writes, and a file cut short, are damage: the store is
// set aside whole with the line every damaged store gets. A level of the right kind below 1 is
// level 1 with one line naming the key and the value, and the rest of the store is kept. Either
// way the first level is playable and its win is saved.
TEST_F(SaveStoreBinaryTests, OddProgressNeverLocksThePlayerOut) {
    const std::u16string level(MyPlayerPrefs::KEY_CurrentLevelNum);
    const std::u16string coins = MyPlayerPrefs::KEY_CurrencyCount(handoff::CurrencyType::Coins);
    const auto scrambled = [](int32_t value) { return std::to_string(MyPlayerPrefs::ScrambleInt(value)); };
    const auto sql = [](std::string statement) {
        return [statement](const fs::path& file) { SqliteProbe(file).Execute(statement); };
    };
    const auto cut = [](int bytes) {
        return [bytes](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - bytes); };
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        bool setAside;
        std::string logged; // in the one line about it
    };
    const Case cases[] = {
        {"cut by one byte", cut(1), true, "bytes long, its header says"},
        {"cut by two bytes", cut(2), true, "bytes long, its header says"},
        {"a text under the level key", sql(SetRaw(level, "kind = 3, value = X'3100'")), true, "is a text, not an integer"},
        {"a float under the level key", sql(SetRaw(level, "kind = 2, value = 1065353216")), true, "is a float"},
        {"a blob as the level's integer", sql(SetRaw(level, "value = X'05'")), true, "of no kind this game writes"},
        {"a text under the coin key", sql(SetRaw(coins, "kind = 3, value = X'3100'")), true, "is a text"},
        {"a negative coin total", sql(SetRaw(coins, "value = " + scrambled(-5))), true, "reads -5, below 0"},
        {"level 0", sql(SetRaw(level, "value = " + scrambled(0))), false, "reads 0, below 1"},
        {"level -1", sql(SetRaw(level, "value = " + scrambled(-1))), false, "reads -1, below 1"},
        {"level INT_MIN", sql(SetRaw(level, "value = " + scrambled(std::numeric_limits<int32_t>::min()))), false,
         "reads -195225786, below 1"},
        {"a plain 0 written by hand", sql(SetRaw(level, "value = 0")), false, "reads -4, below 1"},
    };
    const std::string& taps = WinningTaps(1);
    ASSERT_FALSE(taps.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const fs::path file = dir.Path() / engine::KeyValueStore::DefaultFileName;
        Save(dir.Path(), 3, 42);
        c.damage(file);
        const std::string damaged = testing_support::ReadFileBytes(file);

        ShellRun start = RunShell(Game("--headless --frames 1", dir.Path()));
        EXPECT_TRUE(start.exitedNormally) << start.err;
        EXPECT_EQ(start.exitCode, 0) << start.err;
        EXPECT_TRUE(OneLineHolds(start.err, {c.logged})) << start.err;
        if (c.setAside) {
            EXPECT_TRUE(OneLineHolds(start.err, {"'" + file.string() + "' is not a usable store", c.logged}))
                << start.err;
            EXPECT_EQ(start.out.rfind("level=1 outcome=running coins=0 ", 0), 0u) << start.out;
            const std::vector<fs::path> aside = SetAside(dir.Path());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(testing_support::ReadFileBytes(aside[0]), damaged) << "not the damaged file as it was";
        } else {
            // The key and the value, and nothing set aside: the coins and the sound setting stay.
            EXPECT_EQ(LinesWith(start.err, "saved level under '0x0c1a0fad' " + std::string(c.logged)), 1)
                << start.err;
            EXPECT_EQ(LinesWith(start.err, "is not a usable store"), 0) << start.err;
            EXPECT_EQ(start.out.rfind("level=1 outcome=running coins=42 ", 0), 0u) << start.out;
            EXPECT_TRUE(SetAside(dir.Path()).empty());
            EXPECT_EQ(SqliteProbe(file).IntegerUnder(MyPlayerPrefs::KEY_IsSoundMuted), 1);
        }
        ShellRun play = RunShell(Game("--headless --taps " + taps, dir.Path()));
        EXPECT_NE(play.out.find("level=1 outcome=won coins="), std::string::npos) << play.out << play.err;
        EXPECT_EQ(ProgressRead(dir.Path()), "level=2");
    }
}

// A win whose save fails leaves the store and the session at the level won, says so in one log
// line naming the store and the cause, and the headless run says "saved=no" and fails.
TEST_F(SaveStoreBinaryTests, AWinThatCouldNotBeSavedIsNotReportedAsAWin) {
    if (!Available("strace -V")) GTEST_SKIP() << "strace is not installed";
    const std::string& taps = WinningTaps(1);
    ASSERT_FALSE(taps.empty());
    const std::string play = "--headless --taps " + taps;
    const bool canMount = Available("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt'");
    struct Case {
        const char* what;
        // The whole command line for the data directory, printing the run's result line, then
        // "exit=N", then the result line of a start that reads the progress back.
        std::function<std::string(const fs::path&)> command;
        std::string cause; // SQLite's words, in the log line
    };
    const auto injected = [&](const std::string& call, const std::string& error) {
        return [=](const fs::path& dir) {
            const fs::path log = dir / "prefs.sqlite-wal";
            return Traced("-P " + Quoted(log) + " -e trace=" + call + " -e inject=" + call + ":error=" + error,
                          Game(play, dir)) +
                   "; echo exit=$?; " + Game("--headless --frames 1", dir);
        };
    };
    std::vector<Case> cases = {
        {"no room for the log (ENOSPC on a write)", injected("pwrite64", "ENOSPC"), "database or disk is full"},
        {"EIO on a write", injected("pwrite64", "EIO"), "disk I/O error"},
        {"EIO on a sync", injected("fdatasync", "EIO"), "disk I/O error"},
        {"ENOSPC on a sync", injected("fdatasync", "ENOSPC"), "disk"},
        {"locked by another copy of the game",
         [&](const fs::path& dir) {
             // The other connection holds the write lock for the whole run (and then some).
             return "printf 'BEGIN IMMEDIATE;\\n.shell sleep 8\\nCOMMIT;\\n' | sqlite3 " + Quoted(dir / "prefs.sqlite") +
                    " >/dev/null & sleep 0.3; " + Game(play, dir) + "; echo exit=$?; wait; " +
                    Game("--headless --frames 1", dir);
         },
         "database is locked"},
    };
    if (canMount) {
        cases.push_back({"a full file system",
                         [&](const fs::path& dir) {
                             const std::string d = Quoted(dir);
                             return "cp -a " + d + " " + d + ".copy && unshare -rm sh -c \"mount -t tmpfs -o size=1m tmpfs " +
                                    d + " && cp -a " + d + ".copy/. " + d + "/ && (dd if=/dev/zero of=" + d +
                                    "/filler bs=4k 2>/dev/null; true) && truncate -s -40k " + d + "/filler; " +
                                    Game(play, dir) + "; echo exit=\\$?; " + Game("--headless --frames 1", dir) +
                                    "\"; rm -rf " + d + ".copy";
                         },
                         "database or disk is full"});
    } else {
        std::fprintf(stderr, "note: no mount namespace here, the full file system case is left out\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        Save(dir.Path(), 1, 5);
        ShellRun run = RunShell(c.command(dir.Path()));
        EXPECT_NE(run.out.find("level=1 outcome=won saved=no coins=5 "), std::string::npos) << run.out << run.err;
        EXPECT_NE(run.out.find("exit=1\n"), std::string::npos) << run.out;
        EXPECT_EQ(LinesWith(run.err, "Progress not saved to '" + (dir.Path() / "prefs.sqlite").string() + "'"), 1)
            << run.err;
        EXPECT_TRUE(OneLineHolds(run.err, {"Progress not saved to", c.cause})) << run.err;
        EXPECT_EQ(LinesWith(run.err, "Exception in"), 0) << run.err;
        // The next start is where the store and the session were: the level won, not the next.
        EXPECT_NE(run.out.find("level=1 outcome=running coins=5 frames=1"), std::string::npos) << run.out;
    }
}

TEST_F(SaveStoreBinaryTests, AReadOnlyStoreIsFoundAtStartUp) {
    if (!Available("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt'"))
        GTEST_SKIP() << "no mount namespace here to make a read-only file system";
    Save(data.Path(), 4, 9);
    const std::string d = Quoted(data.Path());
    ShellRun run = RunShell("unshare -rm sh -c \"mount --bind " + d + " " + d + " && mount -o remount,bind,ro " + d + " " + d +
                    " && " + Game("--headless --frames 5", data.Path()) + "\"");
    EXPECT_TRUE(run.exitedNormally) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << "nothing may be played: " << run.out;
    EXPECT_TRUE(OneLineHolds(run.err, {"cannot open the save store", "read-only"})) << run.err;
    EXPECT_EQ(ProgressRead(data.Path()), "level=4");
}

// Two copies of the game opened at once on a folder that has no store or outbox yet: both start
// and play. Each pair is a race, so it takes a number of them to meet the overlap. A copy that
// the system starts only after the other has won and saved reads level 2 and plays it with level
// 1's taps, which lose there: that is a sound start too, as long as one of the two won level 1.
TEST_F(SaveStoreBinaryTests, TwoCopiesStartingTogetherOnANewFolderBothPlay) {
    const std::string& taps = WinningTaps(1);
    ASSERT_FALSE(taps.empty());
    for (int pair = 0; pair < 12; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        TempDirectory dir;
        const fs::path folder = dir.Path() / "new";
        const std::string first = Quoted(dir.Path() / "first.txt");
        const std::string second = Quoted(dir.Path() / "second.txt");
        ShellRun run = RunShell(Game("--headless --taps " + taps, folder) + " >" + first + " 2>&1 & " +
                        Game("--headless --taps " + taps, folder) + " >" + second + " 2>&1 & wait");
        int wonLevelOne = 0;
        for (const char* name : {"first.txt", "second.txt"}) {
            const std::string output = testing_support::ReadFileBytes(dir.Path() / name);
            const bool won = output.find("level=1 outcome=won") != std::string::npos;
            const bool playedAfterTheOther = output.find("level=2 outcome=lost") != std::string::npos;
            EXPECT_TRUE(won || playedAfterTheOther) << name << ":\n" << output;
            wonLevelOne += won ? 1 : 0;
            for (const char* failure : {"cannot open", "cannot be opened", "damaged"})
                EXPECT_EQ(output.find(failure), std::string::npos) << name << ":\n" << output;
            EXPECT_EQ(output.find("is not a usable store"), std::string::npos) << name << ":\n" << output;
        }
        EXPECT_GE(wonLevelOne, 1);
        EXPECT_EQ(ProgressRead(folder), "level=2");
    }
}

// A kill between the renames that set a damaged store aside: the next start finishes the move,
// so the store and its write-ahead log stay together, the log byte for byte.
TEST_F(SaveStoreBinaryTests, AKillWhileSettingADamagedStoreAsideKeepsItsLogWithIt) {
    if (!Available("strace -V")) GTEST_SKIP() << "strace is not installed";
    // Another program's database with its last commits still in its write-ahead log.
    TempDirectory scratch;
    const fs::path other = scratch.Path() / "other.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept');",
                 nullptr, nullptr, nullptr);
    fs::copy_file(other, store);
    fs::copy_file(other.string() + "-wal", store.string() + "-wal");
    sqlite3_close(db);
    const std::string writeAheadLog = testing_support::ReadFileBytes(store.string() + "-wal");
    ASSERT_FALSE(writeAheadLog.empty());

    // Killed at the second rename: the first has moved one of the two files.
    ShellRun killed = RunShell(Traced("-e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:signal=KILL:when=2",
                              Game("--headless --frames 1", data.Path())));
    EXPECT_FALSE(killed.exitedNormally && killed.exitCode == 0) << "the kill did not land: " << killed.err;

    ShellRun next = RunShell(Game("--headless --frames 1", data.Path()));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.out.rfind("level=1 outcome=running coins=0 ", 0), 0u) << next.out;
    const std::vector<fs::path> aside = SetAside(data.Path());
    ASSERT_EQ(aside.size(), 1u) << next.err;
    ASSERT_TRUE(fs::exists(aside[0].string() + "-wal")) << "the log was parted from its store";
    EXPECT_EQ(testing_support::ReadFileBytes(aside[0].string() + "-wal"), writeAheadLog);
    // And the pair still reads as the other program left it.
    ASSERT_EQ(sqlite3_open_v2(aside[0].c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT text FROM notes", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << sqlite3_errmsg(db);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "kept");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace save_store_tests

namespace save_store_tests {

// The price the game logged for a --buy run ("buying ID for P"), or -1.
int LoggedPrice(const std::string& err, const std::string& id) {
    const std::string mark = "buying " + id + " for ";
    const size_t at = err.find(mark);
    return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + mark.size());
}

// --buy spends the coins and owns and wears the skin in one save, says how it went on the result
// line, and a purchase the store refuses exits 1 with the store as it was.
TEST_F(SaveStoreBinaryTests, AHeadlessPurchaseIsSavedWholeAndReportedOnTheResultLine) {
    const std::string buy = "--headless --frames 1 --buy ball.sunny";
    Save(data.Path(), 3, 100000);
    ShellRun bought = RunShell(Game(buy, data.Path()));
    const int price = LoggedPrice(bought.err, "ball.sunny");
    ASSERT_GT(price, 0) << bought.err;
    EXPECT_EQ(bought.exitCode, 0) << bought.err;
    EXPECT_NE(bought.out.find("level=3 outcome=running coins=" + std::to_string(100000 - price) +
                              " frames=1 buy=bought ball=ball.sunny kit=kit.home owned=ball.classic,ball.sunny,kit.home\n"),
              std::string::npos)
        << bought.out;
    // The next start reads it all back; buying it again costs nothing.
    ShellRun again = RunShell(Game(buy, data.Path()));
    EXPECT_NE(again.out.find("coins=" + std::to_string(100000 - price) + " frames=1 buy=already_owned ball=ball.sunny "),
              std::string::npos)
        << again.out;

    const struct {
        const char* what;
        std::string command; // for a fresh store at level 2 with 10 coins
        int exitCode;
        std::string line;    // on the result line of the run
    } refusals[] = {
        {"too few coins", "--headless --frames 1 --buy ball.gold", 0, "coins=10 frames=1 buy=not_enough_coins ball=ball.classic "},
        {"a skin that does not exist", "--headless --frames 1 --buy ball.square", 2, ""},
        {"--buy outside the headless mode", "--buy ball.sunny --level 1", 2, ""},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        Save(dir.Path(), 2, 10);
        ShellRun run = RunShell(Game(c.command, dir.Path()));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (!c.line.empty()) EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        ShellRun read = RunShell(Game("--headless --frames 1", dir.Path()));
        EXPECT_NE(read.out.find("level=2 outcome=running coins=10 frames=1 ball=ball.classic kit=kit.home "
                                "owned=ball.classic,kit.home\n"),
                  std::string::npos)
            << read.out;
    }

    if (!Available("strace -V")) GTEST_SKIP() << "strace is not installed";
    // A disk that refuses the purchase's write: no success, and the coins and skins as before.
    TempDirectory dir;
    Save(dir.Path(), 2, 100000);
    const std::string wal = Quoted(dir.Path() / "prefs.sqlite-wal");
    ShellRun refused = RunShell(Traced("-P " + wal + " -e trace=pwrite64 -e inject=pwrite64:error=EIO", Game(buy, dir.Path())));
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("buy=not_saved ball=ball.classic "), std::string::npos) << refused.out;
    ShellRun read = RunShell(Game("--headless --frames 1", dir.Path()));
    EXPECT_NE(read.out.find("level=2 outcome=running coins=100000 frames=1 ball=ball.classic kit=kit.home "
                            "owned=ball.classic,kit.home\n"),
              std::string::npos)
        << read.out;
}

} // namespace save_store_tests
