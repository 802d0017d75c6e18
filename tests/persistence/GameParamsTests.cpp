/*
 * Checks how GameParams loads its config, picks scenes for levels, works out coin rewards and
 * turns JSON arrays into integer lists. GameParams keeps one shared instance, so the fixture
 * points the resource root at a temporary folder and drops the instance around each test. A test
 * therefore writes its config before it first asks for the instance. Loading leaves the reward
 * table empty, so the reward test fills it through the access class.
 */
#include "persistence/GameParams.h"

#include "platform/core/Errors.h"
#include "platform/resources/Resources.h"
#include "support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace handoff {

// Lets the tests start each case from a run in which the parameters were never read, and
// give the reward table entries (nothing in the game fills it).
class GameParamsTestAccess {
public:
    // Dropping the instance makes the next Instance() or CheckConfig() read the file again. A
    // reference taken earlier must not be used after this call.
    static void Forget() { GameParams::instance.reset(); }
    static void SetRewards(GameParams& params, std::vector<std::int32_t> rewards) {
        params.levelsCoinRewards = std::move(rewards);
    }
};

} // namespace handoff

namespace {

using handoff::GameParams;
using handoff::GameParamsTestAccess;
using ::testing::HasSubstr;

// An assets folder of its own, so each test decides what "config" holds.
class GameParamsTests : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = engine::Resources::Root();
        engine::Resources::SetRoot(assets.Path());
        GameParamsTestAccess::Forget();
    }
    void TearDown() override {
        // Runs before the assets member is destroyed, so neither the instance nor the root setting
        // outlives the folder.
        GameParamsTestAccess::Forget();
        engine::Resources::SetRoot(previousRoot);
    }
    void WriteConfig(const std::string& text, const char* file = "config.json") {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the caller goes on. Opening truncates, so a later case replaces an earlier one,
        // and binary mode keeps line breaks and odd bytes as given.
        std::ofstream(assets.Path() / file, std::ios::binary) << text;
    }
    std::string CreationError() {
        std::string error;
        EXPECT_FALSE(GameParams::CheckConfig(error));
        // CheckConfig reports by return value and message, Instance() by exception; both must
        // refuse the same config.
        EXPECT_THROW(GameParams::Instance(), engine::ContentError);
        return error;
    }

    handoff::testing::TempDirectory assets;
    std::filesystem::path previousRoot;
};

TEST_F(GameParamsTests, TheInstanceIsMadeOnceAndReadsTheConfigOnlyThen) {
    WriteConfig(R"({"version": 1})");
    GameParams& first = GameParams::Instance();
    // Without the file a second load would fail, so reading on proves that nothing is loaded again.
    std::filesystem::remove(assets.Path() / "config.json");
    EXPECT_EQ(&GameParams::Instance(), &first);
    std::string error;
    // With an instance already made, CheckConfig succeeds without needing the file, which is gone
    // by now.
    EXPECT_TRUE(GameParams::CheckConfig(error));
    EXPECT_EQ(error, "");

    GameParamsTestAccess::Forget(); // a fresh run, now without the file
    EXPECT_THROW(GameParams::Instance(), engine::ContentError);
}

TEST_F(GameParamsTests, AnyValidJsonWillDoAndItsContentIsNotUsed) {
    for (const char* text : {"{}", "[]", "0", "\"text\"", "null", " {\"levels\": [1, 2, \"x\"]}\n"}) {
        SCOPED_TRACE(text);
        // Without this the instance made for the previous text would be returned and the new text
        // would never be parsed.
        GameParamsTestAccess::Forget();
        WriteConfig(text);
        GameParams& params = GameParams::Instance();
        EXPECT_EQ(params.GetAllLevelsCount(), 10);
        EXPECT_THROW(params.GetCoinsReward(0), engine::PlainError); // the table stays empty
    }
    // The ".txt" form of the text resource counts too.
    std::filesystem::remove(assets.Path() / "config.json");
    GameParamsTestAccess::Forget();
    WriteConfig("{}", "config.txt");
    std::string error;
    EXPECT_TRUE(GameParams::CheckConfig(error)) << error;
}

TEST_F(GameParamsTests, AMissingConfigStopsCreationWithAMessageNamingIt) {
    const std::string error = CreationError();
    EXPECT_THAT(error, HasSubstr("resource \"config\""));
    EXPECT_THAT(error, HasSubstr("not found in " + assets.Path().string()));
}

TEST_F(GameParamsTests, AnInvalidConfigStopsCreationWithTheFileAndTheParsePosition) {
    struct Case {
        const char* text;
        const char* position;
    };
    // Positions count from 1. In the second case the comma is column 14 and the brace after it
    // column 15; in the last, the indent, key, colon, space and opening quote fill columns 1 to
    // 14, so the bad byte is column 15.
    const Case cases[] = {
        {"", "line 1, column 1"},                               // empty file
        {"{\"version\": 1,}", "line 1, column 15"},             // trailing comma
        {"{\"version\": 1}\n{}", "line 2, column 1"},           // two documents
        {"{\n  \"version\": \"\xff\"\n}", "line 2, column 15"}, // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteConfig(c.text);
        // No Forget() is needed between cases, because a failed creation leaves no instance
        // behind.
        const std::string error = CreationError();
        EXPECT_THAT(error,
                    HasSubstr("resource \"config\" (" + (assets.Path() / "config.json").string() + ")"));
        EXPECT_THAT(error, HasSubstr("not valid JSON"));
        EXPECT_THAT(error, HasSubstr(c.position));
    }
    // A later read tries again, and succeeds once the file is fixed.
    WriteConfig("{}");
    std::string error;
    EXPECT_TRUE(GameParams::CheckConfig(error));
}

TEST_F(GameParamsTests, TheLevelCycleConstants) {
    WriteConfig("{}");
    const GameParams& params = GameParams::Instance();
    EXPECT_EQ(params.GetAllLevelsCount(), 10);
    for (int level : {1, 11, 500, 0, -3})
        EXPECT_EQ(params.GetSceneBuildIndexByLevel(level), 1) << level;
}

TEST_F(GameParamsTests, TheCoinsRewardReadsTheTableThenGrowsByItsLastStep) {
    WriteConfig("{}");
    GameParams& params = GameParams::Instance();
    struct Case {
        std::vector<std::int32_t> table;
        int level;
        int reward;
        const char* what;
    };
    // Past the table the reward is last + (level - length) x (last - the one before). For {10, 20,
    // 35} and level 10 that is 35 + (10 - 3) x 15 = 140; level 3 adds zero steps, so 35 repeats
    // once before growth starts.
    const Case cases[] = {
        {{10, 20, 35}, 0, 10, "first entry"},
        {{10, 20, 35}, 2, 35, "last entry"},
        {{10, 20, 35}, 3, 35, "at the length: the last entry again"},
        {{10, 20, 35}, 4, 50, "one past: plus the last step"},
        {{10, 20, 35}, 10, 140, "35 + 7 * 15"},
        {{50, 40}, 5, 10, "a falling table keeps falling: 40 + 3 * -10"},
        {{50, 40}, 9, -30, "and goes below zero"},
        {{7, 7}, 1000, 7, "a flat table stays flat"},
        {{0, std::numeric_limits<std::int32_t>::max()},
         2,
         std::numeric_limits<int>::max(),
         "the largest reward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One instance serves all the cases: the reward is worked out from the table at each call,
        // so a new table takes effect at once.
        GameParamsTestAccess::SetRewards(params, c.table);
        EXPECT_EQ(params.GetCoinsReward(c.level), c.reward);
    }

    GameParamsTestAccess::SetRewards(params, {0, std::numeric_limits<std::int32_t>::max()});
    // One level beyond the last case above: the maximum plus a step of the same size no longer
    // fits, and that is reported instead of wrapping round.
    EXPECT_THROW(params.GetCoinsReward(3), std::overflow_error);
    GameParamsTestAccess::SetRewards(params, {5});
    EXPECT_EQ(params.GetCoinsReward(0), 5);
    EXPECT_THROW(params.GetCoinsReward(1), engine::PlainError); // too short to extrapolate
    EXPECT_THROW(params.GetCoinsReward(-1), engine::PlainError);
    GameParamsTestAccess::SetRewards(params, {});
    EXPECT_THROW(params.GetCoinsReward(0), engine::PlainError);
}

TEST_F(GameParamsTests, JsonArrayToIntListConvertsInOrderWithAbsentAsZero) {
    using Json = nlohmann::json;
    struct Case {
        const char* json;
        std::vector<std::int32_t> list;
    };
    // A null document gives an empty list, while a null element gives 0. Fractions are cut toward
    // zero, so 2.9 becomes 2 and -2.9 becomes -2.
    const Case cases[] = {
        {"[]", {}},
        {"null", {}},
        {"[3, 1, 2]", {3, 1, 2}},
        {"[null, 5, null]", {0, 5, 0}},
        {"[2.9, -2.9, 1e3]", {2, -2, 1000}},
        {"[-2147483648, 2147483647]",
         {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameParams::JsonArrayToIntList(Json::parse(c.json)), c.list) << c.json;

    struct Rejected {
        const char* json;
        const char* what;
    };
    // The numbers arrive in different forms: the parser holds 2147483648 as an integer and 1e10 as
    // floating point, and the largest unsigned number would turn into -1 if it were narrowed
    // before the range check.
    const Rejected rejected[] = {
        {R"({"a": 1})", "an object is not an array"},
        {"7", "a number is not an array"},
        {R"([1, "2"])", "a string element"},
        {"[true]", "a boolean element"},
        {"[[1]]", "a nested array"},
        {"[{}]", "an object element"},
        {"[2147483648]", "above the 32-bit range"},
        {"[-2147483649]", "below the 32-bit range"},
        {"[1e10]", "a fraction out of range"},
        {"[18446744073709551615]", "the largest unsigned number"},
    };
    for (const Rejected& r : rejected)
        EXPECT_THROW(GameParams::JsonArrayToIntList(Json::parse(r.json)), engine::ContentError) << r.what;
    try {
        GameParams::JsonArrayToIntList(Json::parse(R"([1, 2, "three"])"));
        ADD_FAILURE() << "no error";
    } catch (const engine::ContentError& e) {
        // Elements are counted from 0, so the third one is named as element 2, and the message
        // also gives the type found.
        EXPECT_THAT(e.what(), HasSubstr("element 2"));
        EXPECT_THAT(e.what(), HasSubstr("string"));
    }
}

} // namespace
