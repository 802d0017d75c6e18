/*
 * Checks a list of named, typed values: its order and kinds in memory, its round trip through JSON
 * text, and its refusal of malformed JSON. Reading back must restore each value's kind as well as
 * its value, which is why the JSON form is an array of key, kind and value triples.
 */
#include "platform/services/AnalyticsParameters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace engine {
namespace {

TEST(AnalyticsParametersTests, KeepsKindsAndFirstInsertionOrder) {
    AnalyticsParameters parameters;
    parameters.Set("placement", "free_gems").Set("num", 4).Set("connection", false).Set("ratio", 0.5);
    // Replacing keeps the key where it was first set.
    parameters.Set("num", std::int64_t{7});

    // Fatal on a mismatch, since the checks below index entries 0 to 3 directly.
    ASSERT_EQ(parameters.Size(), 4u);
    const auto& entries = parameters.Entries();
    EXPECT_EQ(entries[0].key, "placement");
    EXPECT_EQ(std::get<std::string>(entries[0].value), "free_gems");
    EXPECT_EQ(entries[1].key, "num");
    EXPECT_EQ(std::get<std::int64_t>(entries[1].value), 7);
    EXPECT_EQ(entries[2].key, "connection");
    EXPECT_FALSE(std::get<bool>(entries[2].value));
    EXPECT_EQ(std::get<double>(entries[3].value), 0.5);
    EXPECT_EQ(parameters.Find("absent"), nullptr);
    // Only the text value is quoted, and num shows its replaced value 7 while still in second
    // place.
    EXPECT_EQ(parameters.Describe(), "placement=\"free_gems\" num=7 connection=false ratio=0.5");
}

TEST(AnalyticsParametersTests, JsonRoundTripKeepsEveryKind) {
    AnalyticsParameters parameters;
    // The two escaped bytes are one UTF-8 character; nlohmann's dump throws on invalid UTF-8, so
    // the text must stay well formed.
    parameters.Set("text", "a \"quoted\"\nline \xC3\xA9")
        .Set("empty", "")
        .Set("min", std::numeric_limits<std::int64_t>::min())
        .Set("max", std::numeric_limits<std::int64_t>::max())
        .Set("yes", true)
        .Set("whole", 4.0)
        .Set("tiny", 1e-300)
        .Set("inf", std::numeric_limits<double>::infinity())
        .Set("-inf", -std::numeric_limits<double>::infinity());

    // Going through dumped text matters for the infinities: JSON has no number for them, and
    // nlohmann writes a non-finite double as null, so they need another form to survive.
    auto json = nlohmann::json::parse(parameters.ToJson().dump());
    auto back = AnalyticsParameters::FromJson(json);
    EXPECT_EQ(back, parameters);
    // A double that happens to be whole must not come back as an integer.
    EXPECT_TRUE(std::holds_alternative<double>(*back.Find("whole")));

    // NaN is unequal to itself, so it would break the whole-list comparison above and gets its own
    // list, checked with isnan.
    AnalyticsParameters withNan;
    withNan.Set("nan", std::numeric_limits<double>::quiet_NaN());
    auto nanBack = AnalyticsParameters::FromJson(nlohmann::json::parse(withNan.ToJson().dump()));
    EXPECT_TRUE(std::isnan(std::get<double>(*nanBack.Find("nan"))));
}

TEST(AnalyticsParametersTests, FromJsonRejectsMalformedForms) {
    struct Case {
        const char* json;
        const char* why;
    };
    // Except for the first two, each case is a proper triple with one wrong element.
    const Case cases[] = {
        {R"({"num": 4})", "not an array"},
        {R"([["num", 4]])", "pair instead of triple"},
        {R"([["num", "int", "4"]])", "integer kind holding a text"},
        {R"([["num", "int", 4.5]])", "integer kind holding a fraction"},
        {R"([["flag", "bool", 1]])", "boolean kind holding a number"},
        {R"([["x", "double", "four"]])", "double kind holding a word"},
        {R"([["x", "colour", "red"]])", "unknown kind"},
        {R"([[4, "int", 4]])", "key that is not a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // nlohmann's own exceptions don't derive from std::runtime_error, so a typo in a case's
        // JSON, or a library type error escaping from FromJson, fails the test instead of passing
        // as a rejection.
        EXPECT_THROW(AnalyticsParameters::FromJson(nlohmann::json::parse(c.json)), std::runtime_error);
    }
}

} // namespace
} // namespace engine
