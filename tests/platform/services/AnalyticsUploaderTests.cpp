#include "platform/services/AnalyticsUploader.h"

#include "platform/Log.h"
#include "platform/services/support/LocalCollector.h"
#include "platform/services/support/ServicesTestDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace engine {
namespace {

using testing::LocalCollector;
using testing::ServicesTestDir;
using Behaviour = LocalCollector::Behaviour;
using namespace std::chrono_literals;

AnalyticsRecord NumberedEvent(int i, std::string_view service = AnalyticsServiceName::AppMetrica) {
    AnalyticsParameters parameters;
    parameters.Set("num", i)
        .Set("result", i % 2 ? "win" : "lose")
        .Set("connection", i % 3 == 0)
        .Set("ratio", i / 4.0);
    return {std::string(service), AnalyticsRecordKind::Event, "level_" + std::to_string(i), parameters};
}

// Short delays so retries happen within the test; the interval is long so only the start and
// flush requests cause uploads.
AnalyticsUploaderSettings FastSettings(std::string endpoint, std::size_t batchSize = 3) {
    AnalyticsUploaderSettings settings;
    settings.endpoint = std::move(endpoint);
    settings.batchSize = batchSize;
    settings.firstRetryDelay = 20ms;
    settings.longestRetryDelay = 80ms;
    settings.uploadInterval = 1h;
    settings.requestTimeout = 10s;
    return settings;
}

class AnalyticsUploaderTests : public ::testing::Test {
protected:
    void Fill(int count, std::string_view service = AnalyticsServiceName::AppMetrica) {
        for (int i = 0; i < count; ++i)
            ASSERT_FALSE(outbox.Add(NumberedEvent(i, service)).empty());
    }

    LogCapture capture; // keeps the expected failure lines off stderr
    ServicesTestDir dir;
    AnalyticsOutbox outbox{AnalyticsOutbox::FileIn(dir.Path())};
    LocalCollector collector;
};

TEST_F(AnalyticsUploaderTests, AcknowledgedBatchesLeaveTheOutboxWithTheirContentIntact) {
    Fill(7);
    auto waiting = outbox.ReadBatch(100);
    auto settings = FastSettings(collector.Url());
    settings.collectorKey = "collector-key-for-test";
    settings.apps = {{"appmetrica", {{"api_key", "am-key"}}}, {"facebook", {{"app_id", "fb-app"}}}};

    AnalyticsUploader uploader(outbox, settings);
    ASSERT_TRUE(uploader.Start());
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return outbox.Count() == 0; }));
    uploader.Stop();

    // 7 events in batches of 3: three requests, oldest first.
    EXPECT_EQ(collector.Requests(), 3u);
    EXPECT_EQ(collector.StoredCount(), 7u);
    EXPECT_EQ(uploader.Status().acknowledgedEvents, 7u);
    EXPECT_EQ(uploader.Status().failedRequests, 0u);
    auto stored = collector.StoredEvents();
    ASSERT_EQ(stored.size(), waiting.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(waiting[i].record.name);
        EXPECT_EQ(stored[i]["id"], waiting[i].id);
        EXPECT_EQ(stored[i]["time"], waiting[i].timeMs);
        EXPECT_EQ(stored[i]["service"], "appmetrica");
        EXPECT_EQ(stored[i]["kind"], "event");
        EXPECT_EQ(stored[i]["name"], waiting[i].record.name);
        EXPECT_EQ(AnalyticsParameters::FromJson(stored[i]["params"]), waiting[i].record.parameters);
    }
    auto body = collector.Bodies().front();
    EXPECT_EQ(body["format"], 1);
    // Only the services present in the batch carry their identities.
    EXPECT_EQ(body["apps"], nlohmann::json({{"appmetrica", {{"api_key", "am-key"}}}}));
    EXPECT_EQ(collector.LastHeaders()["authorization"], "Bearer collector-key-for-test");
    EXPECT_EQ(collector.LastHeaders()["content-type"], "application/json");
}

// Each row: how the collector answers the first requests. Whatever it does, every event must
// end up stored exactly once and the outbox must empty.
TEST_F(AnalyticsUploaderTests, FailedOrPartialAnswersAreRetriedWithoutDuplicates) {
    struct Case {
        const char* what;
        std::vector<Behaviour> script;
        bool repeatsIds; // whether the collector sees some ids twice
    };
    const Case cases[] = {
        {"answer lost after storing", {Behaviour::StoreThenHangUp}, true},
        {"two lost answers in a row", {Behaviour::StoreThenHangUp, Behaviour::StoreThenHangUp}, true},
        {"server error", {Behaviour::ServerError}, true},
        {"2xx without the acknowledgement", {Behaviour::NotAnAcknowledgement}, true},
        {"2xx acknowledging none", {Behaviour::AcknowledgeNone}, true},
        {"only the first event acknowledged", {Behaviour::AcknowledgeFirstOnly}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesTestDir caseDir;
        AnalyticsOutbox caseOutbox(AnalyticsOutbox::FileIn(caseDir.Path()));
        LocalCollector caseCollector;
        for (int i = 0; i < 5; ++i)
            caseOutbox.Add(NumberedEvent(i));
        caseCollector.Script(c.script);

        AnalyticsUploader uploader(caseOutbox, FastSettings(caseCollector.Url()));
        ASSERT_TRUE(uploader.Start());
        ASSERT_TRUE(LocalCollector::WaitUntil([&] { return caseOutbox.Count() == 0; }))
            << caseOutbox.Count() << " events still waiting";
        uploader.Stop();

        EXPECT_EQ(caseCollector.StoredCount(), 5u);
        EXPECT_EQ(caseCollector.ReceivedIds() > 5u, c.repeatsIds);
        EXPECT_EQ(uploader.Status().acknowledgedEvents, 5u);
        bool hungUp = c.script.front() == Behaviour::StoreThenHangUp;
        bool acknowledgedSome = c.script.front() == Behaviour::AcknowledgeFirstOnly;
        // A partial acknowledgement is progress, not a failure.
        EXPECT_EQ(uploader.Status().failedRequests, acknowledgedSome ? 0u : c.script.size());
        if (hungUp) {
            EXPECT_TRUE(capture.Contains("failed"));
        }
    }
}

TEST_F(AnalyticsUploaderTests, OfflineCollectorLeavesEverythingInTheOutbox) {
    Fill(4);
    AnalyticsUploader uploader(
        outbox,
        FastSettings("http://127.0.0.1:" + std::to_string(LocalCollector::UnusedPort()) + "/batches"));
    ASSERT_TRUE(uploader.Start());
    // Several tries, each refused, with back-off in between.
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return uploader.Status().failedRequests >= 3; }));
    uploader.Stop();
    EXPECT_EQ(outbox.Count(), 4u);
    EXPECT_EQ(outbox.DroppedCount(), 0);
    EXPECT_EQ(uploader.Status().acknowledgedEvents, 0u);
    EXPECT_FALSE(uploader.Status().lastError.empty());
    EXPECT_FALSE(uploader.Status().running);
    EXPECT_TRUE(capture.Contains("Analytics upload to http://127.0.0.1"));
}

TEST_F(AnalyticsUploaderTests, FlushRequestWakesTheWorker) {
    AnalyticsUploader uploader(outbox, FastSettings(collector.Url()));
    ASSERT_TRUE(uploader.Start());
    // The start-up pass finds nothing; with an hour's interval only a flush can send what follows.
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return uploader.Status().running; }));
    Fill(2);
    uploader.RequestFlush();
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return collector.StoredCount() == 2; }));
    Fill(1);
    uploader.RequestFlush();
    ASSERT_TRUE(
        LocalCollector::WaitUntil([&] { return outbox.Count() == 0 && collector.StoredCount() == 3; }));
}

TEST_F(AnalyticsUploaderTests, RefusesEndpointsThatBreakTheRules) {
    for (const char* endpoint :
         {"", "http://collector.example.org/batches", "ftp://127.0.0.1/x", "not a url"}) {
        SCOPED_TRACE(endpoint);
        capture.Clear();
        AnalyticsUploader uploader(outbox, FastSettings(endpoint));
        EXPECT_FALSE(uploader.Start());
        EXPECT_FALSE(uploader.Status().running);
        EXPECT_TRUE(capture.Contains("Analytics uploads are off"));
    }
}

TEST_F(AnalyticsUploaderTests, AcknowledgementParsing) {
    struct Case {
        const char* body;
        std::optional<std::vector<std::string>> ids;
    };
    const Case cases[] = {
        {R"({"acknowledged": ["a", "b"]})", std::vector<std::string>{"a", "b"}},
        {R"({"acknowledged": [], "extra": 1})", std::vector<std::string>{}},
        {R"({"acknowledged": "a"})", std::nullopt},      // not a list
        {R"({"acknowledged": ["a", 2]})", std::nullopt}, // an id that is not a text
        {R"({"ok": true})", std::nullopt},               // no list at all
        {R"(["a"])", std::nullopt},                      // not an object
        {"<html>", std::nullopt},                        // not JSON
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(AnalyticsUploader::ParseAcknowledgement(c.body), c.ids);
    }
}

// Certificate checks are on: a collector with a self-signed certificate gets nothing, even on
// this machine. Needs the openssl program to play the TLS server.
TEST_F(AnalyticsUploaderTests, UntrustedCertificateIsRefused) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
    auto key = dir / "key.pem";
    auto certificate = dir / "cert.pem";
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " +
                       key.string() + " -out " + certificate.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    int port = LocalCollector::UnusedPort();

    pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        std::string accept = std::to_string(port);
        execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(), "-cert",
               certificate.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Fill(3);
    AnalyticsUploader uploader(outbox,
                               FastSettings("https://127.0.0.1:" + std::to_string(port) + "/batches"));
    ASSERT_TRUE(uploader.Start());
    // Until the server listens the tries are refused; after that they fail on the certificate.
    bool refusedForCertificate = LocalCollector::WaitUntil([&] {
        uploader.RequestFlush();
        return uploader.Status().lastError.find("certificate") != std::string::npos;
    });
    uploader.Stop();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(refusedForCertificate) << uploader.Status().lastError;
    EXPECT_EQ(outbox.Count(), 3u);
    EXPECT_EQ(uploader.Status().acknowledgedEvents, 0u);
}

} // namespace
} // namespace engine
