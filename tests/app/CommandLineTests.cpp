/*
 * Hands argument lists straight to CommandLine::Parse and checks either the options it returns or
 * the reason it leaves in `error` when it returns nothing. One test walks through the modes with
 * values as separate words, one runs a table of spellings and their effect on saving, and one runs
 * a table of rejected input. The tests share no state, so they can run in any order. Paths are
 * compared as plain text.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using handoff::CommandLine;

namespace {

TEST(CommandLineTests, ParsesEveryMode) {
    std::string error;
    auto headless = CommandLine::Parse({"--headless", "--level", "3", "--taps", "10,40,95", "--frames", "900",
                                        "--data-dir", "/tmp/x"},
                                       error);
    // ASSERT rather than EXPECT, because the following lines dereference the optional and must not
    // run when it is empty.
    ASSERT_TRUE(headless) << error;
    EXPECT_EQ(headless->mode, CommandLine::Mode::Headless);
    EXPECT_EQ(headless->level, 3);
    EXPECT_EQ(headless->taps, (std::vector<int>{10, 40, 95}));
    EXPECT_EQ(headless->maxFrames, 900);
    EXPECT_EQ(headless->dataDir, "/tmp/x");

    // An empty list is valid input: it selects Play and keeps the default limit of 3600 frames.
    auto play = CommandLine::Parse({}, error);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->mode, CommandLine::Mode::Play);
    EXPECT_EQ(play->maxFrames, 3600);

    auto solve = CommandLine::Parse({"--solve", "7"}, error);
    ASSERT_TRUE(solve);
    EXPECT_EQ(solve->mode, CommandLine::Mode::Solve);
    EXPECT_EQ(solve->level, 7);

    auto shot = CommandLine::Parse({"--screenshot", "a.png", "--level", "2", "--frame", "30", "--size", "720x1280"}, error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->screenshotFile, "a.png");
    EXPECT_EQ(shot->width, 720);
    EXPECT_EQ(shot->height, 1280);
}

// "--opt=value" reads as "--opt value"; a --level run is a practice run unless --save is given.
TEST(CommandLineTests, TakesValuesInBothFormsAndTellsPracticeRunsApart) {
    struct Case {
        std::vector<std::string> args;
        // nullopt means that no level was given, which is distinct from any level number.
        std::optional<int> level;
        std::string dataDir;
        // Headless by itself does not make a practice run: the /a=b row still saves, while the
        // --level=12 row does not.
        bool savesProgress;
        bool verbose;
    } cases[] = {
        {{}, std::nullopt, "", true, false},
        {{"--level", "3"}, 3, "", false, false},
        {{"--level=3", "--save"}, 3, "", true, false},
        {{"--data-dir=/x", "--verbose"}, std::nullopt, "/x", true, true},
        {{"--data-dir=/a=b", "--headless"}, std::nullopt, "/a=b", true, false}, // only the first '=' splits
        {{"--headless", "--level=12", "--data-dir", "/y"}, 12, "/y", false, false},
    };
    for (const Case& c : cases) {
        std::string error;
        auto cl = CommandLine::Parse(c.args, error);
        ASSERT_TRUE(cl) << error;
        EXPECT_EQ(cl->level, c.level);
        EXPECT_EQ(cl->dataDir, c.dataDir);
        EXPECT_EQ(cl->SavesProgress(), c.savesProgress);
        EXPECT_EQ(cl->verbose, c.verbose);
    }
    std::string error;
    auto taps = CommandLine::Parse({"--headless", "--taps=5,9", "--frames=100", "--size=360x640"}, error);
    ASSERT_TRUE(taps) << error;
    EXPECT_EQ(taps->taps, (std::vector<int>{5, 9}));
    EXPECT_EQ(taps->maxFrames, 100);
    EXPECT_EQ(taps->width, 360);
}

// Numbers must be valid as a whole: "3x" is refused rather than read as 3, and 99999999999 is too
// large for a 32-bit int.
TEST(CommandLineTests, RejectsBadInputWithAReason) {
    struct Case {
        std::vector<std::string> args;
        // A piece of the expected message, so the wording around it can change without breaking
        // the row.
        const char* fragment;
    } cases[] = {
        {{"--level"}, "--level needs a value"},
        {{"--headless", "--level", "0"}, "level number from 1"},
        {{"--headless", "--level", "3x"}, "got '3x'"},
        {{"--headless", "--taps", "10,,20"}, "--taps"},
        {{"--headless", "--taps", "10,"}, "--taps"},
        {{"--headless", "--taps", "-5"}, "--taps"},
        {{"--frames", "99999999999"}, "--frames"},
        {{"--size", "100"}, "--size"},
        {{"--screenshot", "a.png", "--level", "1"}, "needs --level N and --frame F"},
        {{"--headless", "--no-hud"}, "--no-hud goes with --screenshot only"},
        {{"--headless", "--solve", "2"}, "cannot be combined"},
        {{"--fly"}, "unknown option '--fly'"},
        {{"--data-dir", ""}, "--data-dir needs a directory"},
        {{"--data-dir="}, "--data-dir needs a directory"},
        {{"--level=0"}, "level number from 1"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--fly=1"}, "unknown option '--fly=1'"},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, so that a message left by the row before cannot satisfy the
        // search below.
        std::string error;
        EXPECT_FALSE(CommandLine::Parse(c.args, error)) << c.fragment;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

} // namespace
