#include "platform/services/AnalyticsSettings.h"

#include "platform/Log.h"
#include "platform/services/support/ServicesTestDir.h"

#include <gtest/gtest.h>

#include <map>

namespace engine {
namespace {

using testing::ServicesTestDir;

AnalyticsSettings::Environment EnvironmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

const AnalyticsSettings::Environment NoVariables = EnvironmentOf({});

TEST(AnalyticsSettingsTests, ReadsEveryFieldOfTheFile) {
    ServicesTestDir dir;
    dir.Write("analytics.json", R"({
        "endpoint": "https://collector.example.org/v1/batches",
        "collector_key": "ck-1",
        "appmetrica": {"api_key": "am-1"},
        "facebook": {"app_id": "fb-1", "client_token": "fbt-1"},
        "gameanalytics": {"game_key": "gk-1", "secret_key": "gs-1"},
        "batch_size": 25,
        "outbox_capacity": 500
    })");
    LogCapture capture;
    auto settings = AnalyticsSettings::Load(dir.Path(), NoVariables);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(settings.endpoint, "https://collector.example.org/v1/batches");
    EXPECT_EQ(settings.collectorKey, "ck-1");
    EXPECT_EQ(settings.appMetricaApiKey, "am-1");
    EXPECT_EQ(settings.facebookAppId, "fb-1");
    EXPECT_EQ(settings.facebookClientToken, "fbt-1");
    EXPECT_EQ(settings.gameAnalyticsGameKey, "gk-1");
    EXPECT_EQ(settings.gameAnalyticsSecretKey, "gs-1");
    EXPECT_EQ(settings.batchSize, 25u);
    EXPECT_EQ(settings.outboxCapacity, 500u);
}

TEST(AnalyticsSettingsTests, NoFileAndNoEnvironmentIsUnconfiguredWithoutComplaint) {
    ServicesTestDir dir;
    LogCapture capture;
    auto settings = AnalyticsSettings::Load(dir.Path(), NoVariables);
    EXPECT_FALSE(settings.HasEndpoint());
    EXPECT_TRUE(settings.facebookAppId.empty());
    EXPECT_EQ(settings.batchSize, AnalyticsSettings{}.batchSize);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(AnalyticsSettingsTests, EnvironmentOverridesTheFile) {
    ServicesTestDir dir;
    dir.Write("analytics.json", R"({"endpoint": "https://a.example.org/", "facebook": {"app_id": "from-file"},
                                    "appmetrica": {"api_key": "file-key"}})");
    auto settings = AnalyticsSettings::Load(
        dir.Path(), EnvironmentOf({{"HANDOFF_ANALYTICS_ENDPOINT", "http://127.0.0.1:9/x"},
                                   {"HANDOFF_FACEBOOK_APP_ID", "from-env"},
                                   // Set but empty: switches the file's value off.
                                   {"HANDOFF_APPMETRICA_API_KEY", ""},
                                   {"HANDOFF_GAMEANALYTICS_SECRET_KEY", "gs-env"}}));
    EXPECT_EQ(settings.endpoint, "http://127.0.0.1:9/x");
    EXPECT_EQ(settings.facebookAppId, "from-env");
    EXPECT_EQ(settings.appMetricaApiKey, "");
    EXPECT_EQ(settings.gameAnalyticsSecretKey, "gs-env");
}

// Each row is a broken file: one log line naming the file and the field, and the file
// contributes nothing. Key values in the rows must never reach the log.
TEST(AnalyticsSettingsTests, BrokenFileIsReportedAndIgnored) {
    struct Case {
        const char* content;
        const char* field; // what the log line must name
    };
    const Case cases[] = {
        {R"({"facebook": {"app_id": 1234}, "appmetrica": {"api_key": "SECRET-AM"}})", "\"facebook.app_id\""},
        {R"({"appmetrica": "SECRET-AM"})", "\"appmetrica\""},
        {R"({"endpont": "https://a.example.org/", "appmetrica": {"api_key": "SECRET-AM"}})", "\"endpont\""},
        {R"({"facebook": {"app_id": "SECRET-FB", "token": "SECRET-T"}})", "\"facebook.token\""},
        {R"({"endpoint": "http://collector.example.org/", "appmetrica": {"api_key": "SECRET-AM"}})",
         "\"endpoint\""},
        {R"({"batch_size": 0, "appmetrica": {"api_key": "SECRET-AM"}})", "\"batch_size\""},
        {R"({"batch_size": "10"})", "\"batch_size\""},
        {R"({"outbox_capacity": 2.5})", "\"outbox_capacity\""},
        {R"({"appmetrica": {"api_key": "SECRET-AM-unterminated)", "byte"},
        {R"(["SECRET-AM"])", "JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ServicesTestDir dir;
        dir.Write("analytics.json", c.content);
        LogCapture capture;
        auto settings = AnalyticsSettings::Load(dir.Path(), NoVariables);
        EXPECT_FALSE(settings.HasEndpoint());
        EXPECT_TRUE(settings.appMetricaApiKey.empty());
        EXPECT_TRUE(settings.facebookAppId.empty());
        auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find((dir.Path() / "analytics.json").string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.field), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
    }
}

TEST(AnalyticsSettingsTests, UnusableEndpointFromEnvironmentIsDroppedWithALogLine) {
    ServicesTestDir dir;
    LogCapture capture;
    auto settings = AnalyticsSettings::Load(
        dir.Path(),
        EnvironmentOf({{"HANDOFF_ANALYTICS_ENDPOINT", "http://collector.example.org/?token=SECRET"}}));
    EXPECT_FALSE(settings.HasEndpoint());
    EXPECT_TRUE(capture.Contains("HANDOFF_ANALYTICS_ENDPOINT"));
    EXPECT_FALSE(capture.Contains("SECRET"));
}

TEST(AnalyticsSettingsTests, DescribeTellsWhatIsSetWithoutAnyKeyText) {
    AnalyticsSettings settings;
    settings.endpoint = "https://user:SECRET-PW@collector.example.org/v1/SECRET-PATH?k=SECRET-Q";
    settings.collectorKey = "SECRET-CK";
    settings.appMetricaApiKey = "SECRET-AM";
    settings.facebookAppId = "SECRET-FB";
    settings.gameAnalyticsSecretKey = "SECRET-GS";
    auto text = settings.Describe();
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("https://collector.example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("appmetrica api key set"), std::string::npos) << text;
    EXPECT_NE(text.find("client token not set"), std::string::npos) << text;
    EXPECT_NE(text.find("game key not set, secret key set"), std::string::npos) << text;
}

} // namespace
} // namespace engine
