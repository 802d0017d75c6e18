// Runs the built binary the way a player or a script would, and reads what it prints.
#include "support/ShellRun.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using handoff::testing::RunPiped;
using RunResult = handoff::testing::ShellRun; // `out` holds stdout and stderr, merged

// `environment` is put in front of the command as shell assignments such as `NAME=value`, so it
// applies to this run only. Both strings reach the shell unquoted: spaces separate arguments, and
// a path containing one would be split.
RunResult RunBinary(const std::string& arguments, const std::string& environment = "") {
    return RunPiped(environment + " " + std::string(HANDOFF_BINARY) + " " + arguments + " 2>&1");
}

TEST(BinaryTests, HelpVersionAndBadOptions) {
    RunResult help = RunBinary("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    RunResult version = RunBinary("--version");
    EXPECT_EQ(version.exitCode, 0);
    // The whole output has to match, final newline included, so one extra line on either stream
    // fails the check.
    EXPECT_TRUE(std::regex_match(version.out, std::regex(std::string("handoff ") + HANDOFF_VERSION +
                                                         R"( \(commit ([0-9a-f]{12}(-modified)?|unknown)\)\n)")))
        << version.out;
    RunResult bad = RunBinary("--frames zero");
    // A bad option exits with 2, which tells it apart from the 1 of a failed start-up.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.out.find("--frames needs a frame count"), std::string::npos) << bad.out;
}

TEST(BinaryTests, VersionNamesTheCommitOfTheSourceTree) {
    // The source tree is taken to be the directory that holds the assets directory.
    const std::string source = std::filesystem::path(HANDOFF_SOURCE_ASSETS_DIR).parent_path().string();
    RunResult head = RunPiped("git -C '" + source + "' rev-parse --short=12 HEAD 2>&1");
    // 13 is the 12 digits asked for plus the newline. Git prints more digits when 12 are
    // ambiguous, and that case is skipped too.
    if (head.exitCode != 0 || head.out.size() != 13) GTEST_SKIP() << "the source tree is not a git checkout: " << head.out;
    RunResult version = RunBinary("--version");
    // The closing bracket is left out of the search so that a `-modified` suffix after the digits
    // also passes.
    EXPECT_NE(version.out.find("(commit " + head.out.substr(0, 12)), std::string::npos) << version.out;
}

TEST(BinaryTests, HeadlessRunPrintsOneResultLineOnStdout) {
    handoff::testing::TempDirectory data;
    // `RunBinary` would merge the two streams, so the command is built by hand with stderr
    // discarded, and `out` holds stdout alone.
    std::string command = std::string(HANDOFF_BINARY) + " --headless --frames 20 --data-dir " +
                          data.Path().string() + " 2>/dev/null";
    const RunResult run = RunPiped(command);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.exitCode, 0);
    // Keeps the first line with its newline. If there is none, `npos + 1` wraps to 0 and the text
    // is empty, so the checks below fail.
    const std::string text = run.out.substr(0, run.out.find('\n') + 1);
    // `rfind` with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("level=", 0), 0u) << text;
    EXPECT_NE(text.find(" outcome="), std::string::npos) << text;
    EXPECT_NE(text.find(" frames="), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "handoff.log"));
}

// The advert and analytics layers' start-up notices stay off the player's terminal unless
// asked for, and are in the log file either way.
TEST(BinaryTests, StartUpNoticesReachTheTerminalOnlyWhenAsked) {
    handoff::testing::TempDirectory data;
    const std::string dir = " --data-dir " + data.Path().string();
    const RunResult quiet = RunBinary("--headless --frames 5" + dir);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.out;
    // stdout and stderr are merged here, so a notice on either one would be found.
    EXPECT_EQ(quiet.out.find("DummyAdController"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("Analytics:"), std::string::npos) << quiet.out;
    // The space after the 1 keeps `level=10` from matching. It also shows that the run got as far
    // as its result, so the missing notices are not due to an early exit.
    EXPECT_NE(quiet.out.find("level=1 "), std::string::npos) << quiet.out;

    const RunResult verbose = RunBinary("--headless --frames 5 --verbose" + dir);
    EXPECT_NE(verbose.out.find("DummyAdController full ctor"), std::string::npos) << verbose.out;

    std::ifstream log(data.Path() / "handoff.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("[info] DummyAdController full ctor"), std::string::npos) << text.str();
}

TEST(BinaryTests, AMissingOrBrokenConfigStopsStartUpAndNamesIt) {
    handoff::testing::TempDirectory data;
    handoff::testing::TempDirectory assets;
    // The config is removed and then broken in a copy, which leaves the source tree's assets
    // untouched for other tests.
    std::filesystem::copy(HANDOFF_SOURCE_ASSETS_DIR, assets.Path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(assets.Path() / "config.json");
    std::string env = "HANDOFF_ASSETS_DIR=" + assets.Path().string();
    RunResult missing = RunBinary("--headless --data-dir " + data.Path().string(), env);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("\"config\""), std::string::npos) << missing.out;

    // The JSON ends before its value. The temporary stream closes at the end of this statement, so
    // the file is fully written before the binary reads it.
    std::ofstream(assets.Path() / "config.json") << "{\"version\": ";
    RunResult broken = RunBinary("--headless --data-dir " + data.Path().string(), env);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.out.find("config.json"), std::string::npos) << broken.out;
    // Start-up stopped before the save store was created.
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "prefs.sqlite"));
}

} // namespace
