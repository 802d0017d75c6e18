// The binary as a player's device or CI runs it: a session that wins level 1, stops, and
// finds level 2 with its coins in the next run; the bot's two lines; the level check.
#include "support/ShellRun.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Outcome = handoff::testing::ShellRun;

// Runs the binary; the log goes to stderr, the result line to stdout.
Outcome Binary(const std::string& arguments, const std::string& environment = "") {
    return handoff::testing::RunShell(environment + std::string(HANDOFF_BINARY) + " " + arguments);
}

// The value of `key=` on a line of `text`, or "".
std::string Field(const std::string& text, const std::string& key) {
    std::smatch match;
    if (std::regex_search(text, match, std::regex("(^|\\s)" + key + "=(\\S*)"))) return match[2];
    return "";
}

struct Solved {
    std::string win;
    std::string lose;
};

Solved Solve(int level) {
    Outcome run = Binary("--solve " + std::to_string(level));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return {Field(run.out, "win"), Field(run.out, "lose")};
}

TEST(SessionBinaryTest, AWonLevelIsStillWonAfterTheProcessRestarts) {
    handoff::testing::TempDirectory data;
    const std::string dir = " --data-dir " + data.Path().string();
    const Solved level1 = Solve(1);
    ASSERT_FALSE(level1.win.empty());
    ASSERT_NE(level1.win, "none");

    Outcome first = Binary("--headless" + dir + " --taps " + level1.win);
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(Field(first.out, "level"), "1") << first.out;
    EXPECT_EQ(Field(first.out, "outcome"), "won") << first.out;
    const std::string coins = Field(first.out, "coins");
    ASSERT_FALSE(coins.empty());

    Outcome second = Binary("--headless --frames 5" + dir);
    ASSERT_EQ(second.exitCode, 0) << second.out;
    EXPECT_EQ(Field(second.out, "level"), "2") << second.out;
    EXPECT_EQ(Field(second.out, "outcome"), "running") << second.out;
    EXPECT_EQ(Field(second.out, "coins"), coins) << second.out;
}

// A run with --level is a practice run: its win leaves the saved progress as it was, unless
// --save asks for it. (A practice win of level 1 once saved level 2 over a save at level 4.)
TEST(SessionBinaryTest, APracticeRunSavesNothingUnlessAsked) {
    handoff::testing::TempDirectory data;
    const std::string dir = " --data-dir " + data.Path().string();
    const Solved level1 = Solve(1), level3 = Solve(3);
    ASSERT_NE(level3.win, "none");

    Outcome saved = Binary("--headless --level 3 --save --taps " + level3.win + dir);
    ASSERT_EQ(Field(saved.out, "outcome"), "won") << saved.out;
    Outcome before = Binary("--headless --frames 5" + dir);
    ASSERT_EQ(Field(before.out, "level"), "4") << before.out;
    const std::string coins = Field(before.out, "coins");

    // Both option forms.
    Outcome practice = Binary("--headless --level=1 --taps=" + level1.win + " --data-dir=" + data.Path().string());
    ASSERT_EQ(Field(practice.out, "outcome"), "won") << practice.out;
    Outcome after = Binary("--headless --frames 5" + dir);
    EXPECT_EQ(Field(after.out, "level"), "4") << after.out;
    EXPECT_EQ(Field(after.out, "coins"), coins) << after.out;
}

TEST(SessionBinaryTest, TheBotsSchedulesWinAndLoseWhenReplayed) {
    Outcome solved = Binary("--solve 4");
    ASSERT_EQ(solved.exitCode, 0) << solved.out;
    // The most forgiving win with one window per tap, and the shortest one beside it.
    const std::string win = Field(solved.out, "win");
    const std::string windows = Field(solved.out, "windows_ms");
    ASSERT_FALSE(windows.empty()) << solved.out;
    EXPECT_EQ(std::count(windows.begin(), windows.end(), ','), std::count(win.begin(), win.end(), ','))
        << solved.out;
    const std::string fastest = Field(solved.out, "fastest");
    ASSERT_FALSE(fastest.empty()) << solved.out;
    const Solved level4{win, Field(solved.out, "lose")};
    ASSERT_FALSE(level4.win.empty());
    ASSERT_FALSE(level4.lose.empty());
    ASSERT_NE(level4.lose, "none");
    struct Case {
        std::string taps;
        const char* outcome;
    };
    for (const Case& c : {Case{level4.win, "won"}, Case{fastest, "won"}, Case{level4.lose, "lost"}}) {
        handoff::testing::TempDirectory data;
        Outcome run = Binary("--headless --level 4 --taps " + c.taps + " --data-dir " + data.Path().string());
        EXPECT_EQ(Field(run.out, "outcome"), c.outcome) << c.taps << ": " << run.out;
        EXPECT_EQ(Field(run.out, "level"), "4") << run.out;
    }
}

// One template at a time, so that the slowest test of the suite is ten that can run side by side.
// The person plays the first 100 of the check's 400 seeded tries here: the sanitizer build plays
// a frame about eight times slower than a release build, and the full check (README, Levels)
// would add half an hour to CI.
class LevelCheckTest : public ::testing::TestWithParam<int> {};

TEST_P(LevelCheckTest, TheLevelCheckProvesTheTemplate) {
    const int level = GetParam();
    Outcome run = Binary("--check-levels --level " + std::to_string(level), "HANDOFF_PERSON_TRIALS=100 ");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("template", 0), 0u) << line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        if (!line.empty()) rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    std::istringstream first(rows[0]);
    int number = 0;
    first >> number;
    EXPECT_EQ(number, level) << rows[0];
    // The person's win rate, in the band of the difficulty curve for this template.
    std::string heroes, enemies, coins, rate;
    first >> heroes >> enemies >> coins >> rate;
    const double personWin = std::stod(rate);
    EXPECT_GE(personWin, level == 1 ? 0.95 : level == 2 ? 0.90 : 0.25) << rows[0];
    if (level == 10) EXPECT_LE(personWin, 0.50) << rows[0];
    EXPECT_NE(rows[0].find("  ok"), std::string::npos) << rows[0];
}

INSTANTIATE_TEST_SUITE_P(EveryTemplate, LevelCheckTest, ::testing::Range(1, 11));

TEST(SessionBinaryTest, TheLevelCheckRefusesATemplateThatDoesNotExist) {
    Outcome run = Binary("--check-levels --level 11");
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

} // namespace
