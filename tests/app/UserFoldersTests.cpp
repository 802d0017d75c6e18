// Where a run of the binary puts the player's files: the save store and the outbox in the data
// folder, the log in the state folder, analytics.json read from the config folder (or the data
// folder, where older installs kept it).
#include "support/ShellRun.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string instead of an exception, so a check on an absent log fails
// in the caller with nothing printed after it.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The batch size in the log is the marker for which analytics.json was read: 7 for the config
// folder, 9 for the data folder, and 100 when neither file exists.
TEST(UserFoldersTests, EachFileGoesToItsXdgFolder) {
    struct Case {
        const char* why;
        bool xdgSet;             // XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME point into x/
        bool configFile;         // analytics.json in the config folder (batch size 7)
        bool dataFile;           // analytics.json in the data folder (batch size 9)
        // The comma ends the number, so that "batch size 7," cannot match a size of 70.
        const char* expectBatch; // what the log says was read
    } cases[] = {
        {"home folders, config file wins", false, true, true, "batch size 7,"},
        {"XDG folders, config file wins", true, true, true, "batch size 7,"},
        {"XDG folders, an older install's file in the data folder", true, false, true, "batch size 9,"},
        {"home folders, no file", false, false, false, "batch size 100,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row gets its own folder, so files written by an earlier row cannot satisfy the
        // checks of a later one.
        handoff::testing::TempDirectory scratch;
        const fs::path home = scratch.Path() / "home";
        // The run adds "handoff" below each XDG folder itself: the variable is set to x/data and
        // the files are expected in x/data/handoff.
        const fs::path data = c.xdgSet ? scratch.Path() / "x/data/handoff" : home / ".local/share/handoff";
        const fs::path state = c.xdgSet ? scratch.Path() / "x/state/handoff" : home / ".local/state/handoff";
        const fs::path config = c.xdgSet ? scratch.Path() / "x/config/handoff" : home / ".config/handoff";
        // An output stream does not create folders, so they are made first. In the row without
        // files nothing is prepared, not even the home folder, and the run has to create what it
        // needs.
        if (c.configFile) {
            fs::create_directories(config);
            std::ofstream(config / "analytics.json") << R"({"batch_size": 7})";
        }
        if (c.dataFile) {
            fs::create_directories(data);
            std::ofstream(data / "analytics.json") << R"({"batch_size": 9})";
        }
        // Variables inherited from the shell that runs the tests would redirect the files, so they
        // are removed first. env takes its -u options before the assignments, which is why the XDG
        // values are appended after HOME.
        std::string environment = "env -u HANDOFF_DATA_DIR -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME HOME=" +
                                  home.string();
        if (c.xdgSet)
            environment += " XDG_DATA_HOME=" + (scratch.Path() / "x/data").string() +
                           " XDG_STATE_HOME=" + (scratch.Path() / "x/state").string() +
                           " XDG_CONFIG_HOME=" + (scratch.Path() / "x/config").string();
        const std::string command = environment + " " + HANDOFF_BINARY + " --headless --frames 5 >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        EXPECT_TRUE(fs::exists(data / "prefs.sqlite"));
        EXPECT_TRUE(fs::exists(data / "analytics-outbox.db"));
        EXPECT_FALSE(fs::exists(data / "handoff.log")) << "the log belongs in the state folder";
        const std::string log = ReadAll(state / "handoff.log");
        EXPECT_NE(log.find("Analytics: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.expectBatch), std::string::npos) << log;
        // The config folder is a place to read from; the save store must not land there.
        EXPECT_FALSE(fs::exists(config / "prefs.sqlite"));
    }
}

// Both settings files exist here, and the one in the given folder (9) beats the one in the home
// config folder (7), the reverse of the order without --data-dir.
TEST(UserFoldersTests, AGivenDataFolderHoldsTheLogAndTheSettingsToo) {
    handoff::testing::TempDirectory scratch, folder;
    const fs::path home = scratch.Path() / "home";
    fs::create_directories(home / ".config/handoff");
    std::ofstream(home / ".config/handoff/analytics.json") << R"({"batch_size": 7})";
    std::ofstream(folder.Path() / "analytics.json") << R"({"batch_size": 9})";
    const std::string command = "env -u HANDOFF_DATA_DIR -u XDG_STATE_HOME -u XDG_CONFIG_HOME HOME=" + home.string() +
                                " " + HANDOFF_BINARY + " --headless --frames 5 --data-dir " + folder.Path().string() +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string log = ReadAll(folder.Path() / "handoff.log");
    EXPECT_NE(log.find("batch size 9,"), std::string::npos) << log;
    // Not even an empty state folder may be left in the home when the log goes elsewhere.
    EXPECT_FALSE(fs::exists(home / ".local/state/handoff"));
}

TEST(UserFoldersTests, AnUnwritableStateFolderIsSaidAndThePlayGoesOn) {
    handoff::testing::TempDirectory scratch;
    const fs::path home = scratch.Path() / "home";
    fs::create_directories(home);
    // A regular file in the place of a folder makes creating state/handoff fail for every user,
    // root included, which removing write permission would not.
    std::ofstream(scratch.Path() / "state") << "a file where the state folder should be";
    const std::string command = "env -u HANDOFF_DATA_DIR -u XDG_DATA_HOME HOME=" + home.string() +
                                " XDG_STATE_HOME=" + (scratch.Path() / "state").string() + " " + HANDOFF_BINARY +
                                " --headless --frames 5 2>&1";
    // The command joins standard error to standard output, so the log complaint and the result
    // line are both in `out`.
    const handoff::testing::ShellRun run = handoff::testing::RunPiped(command);
    const std::string& out = run.out;
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_NE(out.find("Log: cannot write " + (scratch.Path() / "state/handoff/handoff.log").string()),
              std::string::npos)
        << out;
    // After 5 frames the level is still undecided, so "running" is the normal result and shows
    // that the run reached its end without a log.
    EXPECT_NE(out.find("level=1 outcome=running"), std::string::npos) << out;
}

} // namespace
