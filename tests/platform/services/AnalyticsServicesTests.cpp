#include "platform/services/AnalyticsServices.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsIdentity.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsOutboxWriter.h"
#include "platform/services/AppMetricaClient.h"
#include "platform/services/FacebookClient.h"
#include "platform/services/GameAnalyticsClient.h"
#include "platform/services/PrintAnalyticsOutbox.h"
#include "platform/services/RecordingAnalyticsClient.h"
#include "platform/services/support/LocalCollector.h"
#include "platform/services/support/ServicesTestDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <sstream>

namespace engine {
namespace {

using testing::LocalCollector;
using testing::ServicesTestDir;

const AnalyticsSettings::Environment NoEnvironment = [](const char*) -> std::optional<std::string> {
    return std::nullopt;
};

// Key values that must never appear in any log line.
const std::vector<std::string> Secrets = {"SECRET-COLLECTOR-7f3a", "SECRET-APPMETRICA-91bc",
                                          "SECRET-FBAPP-55de",     "SECRET-FBTOKEN-0a0a",
                                          "SECRET-GAGAME-1234",    "SECRET-GASECRET-9876"};

std::string SettingsFile(const std::string& endpoint) {
    return R"({"endpoint": ")" + endpoint + R"(", "collector_key": ")" + Secrets[0] +
           R"(", "appmetrica": {"api_key": ")" + Secrets[1] + R"("}, "facebook": {"app_id": ")" + Secrets[2] +
           R"(", "client_token": ")" + Secrets[3] + R"("}, "gameanalytics": {"game_key": ")" + Secrets[4] +
           R"(", "secret_key": ")" + Secrets[5] + R"("}})";
}

void ExpectNoSecretIn(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        for (const auto& secret : Secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(AnalyticsServicesTests, WithoutEndpointEventsStayInTheOutbox) {
    ServicesTestDir dir;
    LogCapture capture;
    {
        auto services = AnalyticsServices::Open(dir.Path(), {}, NoEnvironment);
        EXPECT_FALSE(services->Uploads());
        ASSERT_NE(services->Outbox(), nullptr);
        services->AppMetrica().ReportEvent("level_start", AnalyticsParameters().Set("num", 1));
        services->AppMetrica().SendEventsBuffer();
        bool completed = false;
        services->Facebook().Init([&] { completed = true; });
        EXPECT_TRUE(completed);
        EXPECT_FALSE(services->Facebook().IsInitialized());
        services->CommitNow();
        EXPECT_EQ(services->Outbox()->Count(), 1u);
    }
    std::ostringstream printed;
    EXPECT_EQ(PrintAnalyticsOutbox(dir.Path(), printed, NoEnvironment), 0);
    EXPECT_NE(printed.str().find("appmetrica event level_start num=1\n"), std::string::npos) << printed.str();
    EXPECT_NE(printed.str().find("events: 1, dropped: 0\n"), std::string::npos) << printed.str();
    EXPECT_TRUE(capture.Contains("Analytics: analytics endpoint not set"));
}

// The whole path with every key configured: facades to outbox to collector, and not one key
// in any log line on the way, including the failures of an unreachable collector.
TEST(AnalyticsServicesTests, ConfiguredServicesUploadAndNeverLogKeys) {
    ServicesTestDir dir;
    LocalCollector collector;
    dir.Write("analytics.json", SettingsFile(collector.Url() + "?token=" + Secrets[0]));
    LogCapture capture;
    {
        auto services = AnalyticsServices::Open(dir.Path(), {}, NoEnvironment);
        ASSERT_TRUE(services->Uploads());
        services->Facebook().Init([] {});
        ASSERT_TRUE(services->Facebook().IsInitialized());
        services->Facebook().ActivateApp();
        services->Facebook().LogAppEvent("level_start", std::nullopt, AnalyticsParameters().Set("num", 2));
        services->AppMetrica().ReportEvent("level_start", AnalyticsParameters().Set("num", 2));
        services->GameAnalytics().Initialize();
        services->AppMetrica().SendEventsBuffer();
        ASSERT_TRUE(LocalCollector::WaitUntil(
            [&] { return collector.StoredCount() == 4 && services->Outbox()->Count() == 0; }));
    }
    EXPECT_EQ(collector.LastHeaders()["authorization"], "Bearer " + Secrets[0]);
    std::map<std::string, nlohmann::json> apps;
    for (const auto& body : collector.Bodies())
        for (const auto& [service, fields] : body["apps"].items())
            apps[service] = fields;
    EXPECT_EQ(apps["appmetrica"], nlohmann::json({{"api_key", Secrets[1]}}));
    EXPECT_EQ(apps["facebook"], nlohmann::json({{"app_id", Secrets[2]}, {"client_token", Secrets[3]}}));
    // The secret key signs requests to its service and is never handed on.
    EXPECT_EQ(apps["gameanalytics"], nlohmann::json({{"game_key", Secrets[4]}}));

    // Now an unreachable collector and a broken settings file, both logged, neither with a key.
    dir.Write("analytics.json",
              SettingsFile("http://127.0.0.1:" + std::to_string(LocalCollector::UnusedPort()) +
                           "/x?token=" + Secrets[0]));
    {
        auto services = AnalyticsServices::Open(dir.Path(), {}, NoEnvironment);
        services->AppMetrica().ReportEvent("offline_event");
        services->AppMetrica().SendEventsBuffer();
        ASSERT_TRUE(
            LocalCollector::WaitUntil([&] { return services->Writer()->UploaderStatus().failedRequests >= 1; }));
    }
    dir.Write("analytics.json",
              R"({"facebook": {"app_id": ")" + Secrets[2] + R"(", "app_secret": ")" + Secrets[3] + R"("}})");
    { auto services = AnalyticsServices::Open(dir.Path(), {}, NoEnvironment); }
    dir.Write("analytics.json", R"({"appmetrica": {"api_key": ")" + Secrets[1]);
    { auto services = AnalyticsServices::Open(dir.Path(), {}, NoEnvironment); }

    EXPECT_TRUE(capture.Contains("failed"));
    EXPECT_TRUE(capture.Contains("\"facebook.app_secret\" is unknown"));
    EXPECT_TRUE(capture.Contains("not valid JSON"));
    ExpectNoSecretIn(capture.Lines());
}

// "Share usage data" off: what waits is thrown away and nothing new is recorded; on again,
// recording resumes.
TEST(AnalyticsServicesTests, NotSharingUsageDataEmptiesTheOutboxAndRecordsNothing) {
    ServicesTestDir dir;
    LogCapture capture;
    auto services = AnalyticsServices::Open(dir.Path(), {}, NoEnvironment);
    services->AppMetrica().ReportEvent("before");
    services->CommitNow();
    ASSERT_EQ(services->Outbox()->Count(), 1u);
    services->SetSharingUsageData(false);
    EXPECT_FALSE(services->SharesUsageData());
    EXPECT_EQ(services->Outbox()->Count(), 0u);
    services->AppMetrica().ReportEvent("while_off");
    services->CommitNow();
    EXPECT_EQ(services->Outbox()->Count(), 0u);
    services->SetSharingUsageData(true);
    services->AppMetrica().ReportEvent("after");
    services->CommitNow();
    auto left = services->Outbox()->ReadBatch(10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].record.name, "after");
}

TEST(AnalyticsServicesTests, BackendSetReachesTheGivenClientAndCanBeCurrent) {
    RecordingAnalyticsClient recording;
    AnalyticsSettings settings;
    settings.facebookAppId = "fb";
    {
        AnalyticsServices services(recording, settings);
        EXPECT_EQ(services.Outbox(), nullptr);
        EXPECT_EQ(services.Writer(), nullptr);
        AnalyticsServices::SetCurrent(&services);
        AnalyticsServices::Current()->AppMetrica().ReportEvent("a");
        AnalyticsServices::Current()->Facebook().Init({});
        AnalyticsServices::Current()->Facebook().LogAppEvent("b");
    }
    // A destroyed set is no longer current.
    EXPECT_EQ(AnalyticsServices::Current(), nullptr);
    EXPECT_EQ(recording.Describe(), (std::vector<std::string>{"appmetrica event a", "facebook event b"}));
}

TEST(AnalyticsServicesTests, PrintListsEventsInOrderWithTypedParametersAndTheDroppedCount) {
    ServicesTestDir dir;
    {
        AnalyticsOutboxSettings settings;
        settings.capacity = 3;
        settings.clock = [now = std::int64_t{1'700'000'000'123}]() mutable { return now += 1000; };
        AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()), settings);
        outbox.Add({"appmetrica", AnalyticsRecordKind::Event, "dropped_first", {}});
        outbox.Add({"facebook", AnalyticsRecordKind::Event, "video_ads_available",
                    AnalyticsParameters()
                        .Set("ad_type", "rewarded")
                        .Set("placement", "free_gems")
                        .Set("result", "success")
                        .Set("connection", false)});
        outbox.Add({"appmetrica", AnalyticsRecordKind::Event, "level_finish",
                    AnalyticsParameters().Set("num", 12).Set("result", "a \"quoted\" word")});
        outbox.Add({"facebook", AnalyticsRecordKind::AppActivation, "activate_app", {}});
    }
    std::ostringstream printed;
    EXPECT_EQ(PrintAnalyticsOutbox(dir.Path(), printed, NoEnvironment), 0);
    EXPECT_EQ(
        printed.str(),
        "2023-11-14T22:13:22.123Z facebook event video_ads_available ad_type=\"rewarded\" "
        "placement=\"free_gems\" result=\"success\" connection=false\n"
        "2023-11-14T22:13:23.123Z appmetrica event level_finish num=12 result=\"a \\\"quoted\\\" word\"\n"
        "2023-11-14T22:13:24.123Z facebook app_activation activate_app\n"
        "events: 3, dropped: 1\n");
}

// The listing only reads: a file of the earlier layout keeps its layout, an unreadable row is
// shown and kept, and the file's bytes do not change. An event whose identity is not configured
// now is marked as kept and not sent.
TEST(AnalyticsServicesTests, PrintOnlyReadsTheOutbox) {
    ServicesTestDir dir;
    auto file = AnalyticsOutbox::FileIn(dir.Path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        CREATE TABLE events(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
            time_ms INTEGER NOT NULL, service TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL,
            params TEXT NOT NULL);
        CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
        INSERT INTO meta VALUES('dropped', 4);
        INSERT INTO events(id, time_ms, service, kind, name, params) VALUES
            ('a', 1700000000123, 'appmetrica', 'event', 'level_start', '[["num","int",3]]'),
            ('b', 1700000001123, 'appmetrica', 'event', 'broken', '{not json');
        )sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto before = ServicesTestDir::Read(file);

    std::ostringstream printed;
    EXPECT_EQ(PrintAnalyticsOutbox(dir.Path(), printed, NoEnvironment), 0);
    EXPECT_EQ(printed.str(), "2023-11-14T22:13:20.123Z appmetrica event level_start num=3\n"
                             "2023-11-14T22:13:21.123Z appmetrica event broken  [unreadable: it will be dropped "
                             "when the game sends the outbox]\n"
                             "events: 2, dropped: 4\n");
    EXPECT_TRUE(ServicesTestDir::Read(file) == before) << "the listing changed the file";
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));

    // Now with identities: one configured, one of a key that has since changed.
    ServicesTestDir current;
    {
        AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(current.Path()));
        AnalyticsSettings oldKey;
        oldKey.appMetricaApiKey = Secrets[1];
        const std::string unconfigured = AnalyticsIdentities::From(oldKey).FingerprintOf("appmetrica");
        const std::string configured = AnalyticsIdentities::From({}).FingerprintOf("appmetrica");
        outbox.AddAll({{1700000000123, configured, {"appmetrica", AnalyticsRecordKind::Event, "now", {}}},
                       {1700000001123, unconfigured, {"appmetrica", AnalyticsRecordKind::Event, "before", {}}}});
        printed.str("");
        EXPECT_EQ(PrintAnalyticsOutbox(current.Path(), printed, NoEnvironment), 0);
        EXPECT_EQ(printed.str(), "2023-11-14T22:13:20.123Z appmetrica event now\n"
                                 "2023-11-14T22:13:21.123Z appmetrica event before  [identity " +
                                     unconfigured + " not configured: kept, not sent]\n"
                                                    "events: 2, dropped: 0\n");
        ExpectNoSecretIn({printed.str()});
    }
}

TEST(AnalyticsServicesTests, PrintWithoutAnOutboxCreatesNothing) {
    ServicesTestDir dir;
    std::ostringstream printed;
    EXPECT_EQ(PrintAnalyticsOutbox(dir.Path(), printed), 0);
    EXPECT_EQ(printed.str(), "events: 0, dropped: 0\n");
    EXPECT_FALSE(std::filesystem::exists(AnalyticsOutbox::FileIn(dir.Path())));
}

} // namespace
} // namespace engine
