#include "platform/services/AnalyticsUploader.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsOutboxWriter.h"
#include "platform/services/AnalyticsSettings.h"
#include "platform/services/support/LocalCollector.h"
#include "platform/services/support/ServicesTestDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <utility>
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

// Every service configured without keys, unless a test says otherwise.
AnalyticsIdentities Identities(const std::string& appMetricaKey = "", const std::string& facebookAppId = "") {
    AnalyticsSettings settings;
    settings.appMetricaApiKey = appMetricaKey;
    settings.facebookAppId = facebookAppId;
    return AnalyticsIdentities::From(settings);
}

// Short delays so retries happen within the test; the interval is long so only the start and
// flush requests cause uploads.
AnalyticsUploaderSettings FastSettings(std::string endpoint, std::size_t batchSize = 3) {
    AnalyticsUploaderSettings settings;
    settings.endpoint = std::move(endpoint);
    settings.identities = Identities();
    settings.batchSize = batchSize;
    settings.firstRetryDelay = 20ms;
    settings.longestRetryDelay = 80ms;
    settings.uploadInterval = 1h;
    settings.requestTimeout = 10s;
    return settings;
}

// An outbox, a queue and a collector of their own, for one row of a table of cases.
struct CaseRig {
    ServicesTestDir dir;
    AnalyticsOutbox outbox{AnalyticsOutbox::FileIn(dir.Path())};
    AnalyticsEventQueue queue;
    LocalCollector collector;
};

class AnalyticsUploaderTests : public ::testing::Test {
protected:
    void Fill(int count, std::string_view service = AnalyticsServiceName::AppMetrica) {
        for (int i = 0; i < count; ++i)
            ASSERT_FALSE(outbox.Add(NumberedEvent(i, service)).empty());
    }
    std::unique_ptr<AnalyticsOutboxWriter> StartWriter(AnalyticsUploaderSettings settings,
                                                       AnalyticsOutboxWriterSettings writerSettings = {}) {
        auto writer = std::make_unique<AnalyticsOutboxWriter>(outbox, queue, std::move(settings), writerSettings);
        writer->Start();
        return writer;
    }

    LogCapture capture; // keeps the expected failure lines off stderr
    ServicesTestDir dir;
    AnalyticsOutbox outbox{AnalyticsOutbox::FileIn(dir.Path())};
    AnalyticsEventQueue queue;
    LocalCollector collector;
};

TEST_F(AnalyticsUploaderTests, AcknowledgedBatchesLeaveTheOutboxWithTheirContentIntact) {
    Fill(7);
    auto waiting = outbox.ReadBatch(100);
    auto settings = FastSettings(collector.Url());
    settings.collectorKey = "collector-key-for-test";
    settings.identities = Identities("am-key", "fb-app");

    auto writer = StartWriter(settings);
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return outbox.Count() == 0; }));
    writer->Stop();

    // 7 events in batches of 3: three requests, oldest first.
    EXPECT_EQ(collector.Requests(), 3u);
    EXPECT_EQ(collector.StoredCount(), 7u);
    EXPECT_EQ(collector.ReceivedIds(), 7u);
    EXPECT_EQ(writer->UploaderStatus().acknowledgedEvents, 7u);
    EXPECT_EQ(writer->UploaderStatus().failedRequests, 0u);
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
    // Only the service of the batch carries its identity.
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
        {"unavailable", {Behaviour::Unavailable}, true},
        {"2xx without the acknowledgement", {Behaviour::NotAnAcknowledgement}, true},
        {"2xx acknowledging none", {Behaviour::AcknowledgeNone}, true},
        {"only the first event acknowledged", {Behaviour::AcknowledgeFirstOnly}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseRig rig;
        for (int i = 0; i < 5; ++i)
            rig.outbox.Add(NumberedEvent(i));
        rig.collector.Script(c.script);

        AnalyticsOutboxWriter writer(rig.outbox, rig.queue, FastSettings(rig.collector.Url()));
        writer.Start();
        ASSERT_TRUE(LocalCollector::WaitUntil([&] { return rig.outbox.Count() == 0; }))
            << rig.outbox.Count() << " events still waiting";
        writer.Stop();

        EXPECT_EQ(rig.collector.StoredCount(), 5u);
        EXPECT_EQ(rig.collector.ReceivedIds() > 5u, c.repeatsIds);
        EXPECT_EQ(writer.UploaderStatus().acknowledgedEvents, 5u);
        bool acknowledgedSome = c.script.front() == Behaviour::AcknowledgeFirstOnly;
        // A partial acknowledgement is progress, not a failure.
        EXPECT_EQ(writer.UploaderStatus().failedRequests, acknowledgedSome ? 0u : c.script.size());
        if (!acknowledgedSome) {
            EXPECT_TRUE(capture.Contains("failed"));
        }
    }
}

TEST_F(AnalyticsUploaderTests, OfflineCollectorLeavesEverythingInTheOutbox) {
    Fill(4);
    auto writer =
        StartWriter(FastSettings("http://127.0.0.1:" + std::to_string(LocalCollector::UnusedPort()) + "/batches"));
    // Several tries, each refused, with back-off in between.
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return writer->UploaderStatus().failedRequests >= 3; }));
    writer->Stop();
    EXPECT_EQ(outbox.Count(), 4u);
    EXPECT_EQ(outbox.DroppedCount(), 0);
    EXPECT_EQ(writer->UploaderStatus().acknowledgedEvents, 0u);
    EXPECT_FALSE(writer->UploaderStatus().lastError.empty());
    EXPECT_TRUE(capture.Contains("Analytics upload to http://127.0.0.1"));
}

// A transport whose network comes and goes (a phone's browser going offline): it acknowledges
// every event of every request it is given.
class SwitchedNetworkTransport final : public AnalyticsTransport {
public:
    bool online = false;
    std::size_t begun = 0;

    Handle Begin(AnalyticsHttpRequest request) override {
        ++begun;
        const nlohmann::json body = nlohmann::json::parse(request.body);
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& event : body.at("events")) ids.push_back(event.at("id"));
        AnalyticsHttpAnswer answer;
        answer.delivered = true;
        answer.status = 200;
        answer.body = nlohmann::json({{"acknowledged", ids}}).dump();
        answers.emplace_back(begun, std::move(answer));
        return begun;
    }
    std::vector<std::pair<Handle, AnalyticsHttpAnswer>> Poll() override { return std::exchange(answers, {}); }
    void Abort(Handle) override {}
    void Wait(std::chrono::milliseconds) override {}
    void Wake() override {}
    bool NetworkAvailable() override { return online; }

private:
    std::vector<std::pair<Handle, AnalyticsHttpAnswer>> answers;
};

TEST_F(AnalyticsUploaderTests, OfflineNothingIsSentAndWhatWaitsGoesOutWhenTheNetworkIsBack) {
    Fill(4);
    SwitchedNetworkTransport transport;
    AnalyticsUploader uploader(outbox, transport, FastSettings(collector.Url(), 10));
    auto now = AnalyticsUploader::Clock::now();
    // Offline through a flush and past the routine upload's time: no request, no failure, no
    // back-off, and no step asked for sooner than a second later (a writer's thread would spin).
    uploader.RequestFlush();
    for (auto later : {0h, 2h}) {
        auto next = uploader.Step(now + later);
        EXPECT_GE(next, now + later + 1s);
    }
    EXPECT_EQ(transport.begun, 0u);
    EXPECT_EQ(outbox.Count(), 4u);
    EXPECT_EQ(uploader.Status().failedRequests, 0u);

    transport.online = true;
    uploader.Step(now + 2h);
    uploader.Step(now + 2h);
    EXPECT_EQ(transport.begun, 1u);
    EXPECT_EQ(outbox.Count(), 0u);
    EXPECT_EQ(uploader.Status().acknowledgedEvents, 4u);
}

TEST_F(AnalyticsUploaderTests, FlushRequestSendsWhatWasQueuedBeforeIt) {
    auto writer = StartWriter(FastSettings(collector.Url()));
    // The start-up pass finds nothing; with an hour's interval only a flush can send what follows.
    for (int i = 0; i < 2; ++i)
        queue.Push(NumberedEvent(i), Identities().FingerprintOf(AnalyticsServiceName::AppMetrica));
    writer->RequestFlush();
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return collector.StoredCount() == 2; }));
    queue.Push(NumberedEvent(2), Identities().FingerprintOf(AnalyticsServiceName::AppMetrica));
    writer->RequestFlush();
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return outbox.Count() == 0 && collector.StoredCount() == 3; }));
    EXPECT_EQ(collector.ReceivedIds(), 3u);
}

TEST_F(AnalyticsUploaderTests, RefusesEndpointsThatBreakTheRules) {
    for (const char* endpoint : {"", "http://collector.example.org/batches", "ftp://127.0.0.1/x", "not a url"}) {
        SCOPED_TRACE(endpoint);
        capture.Clear();
        EXPECT_FALSE(AnalyticsUploader::CanUse(FastSettings(endpoint)));
        AnalyticsOutboxWriter writer(outbox, queue, FastSettings(endpoint));
        EXPECT_FALSE(writer.Uploads());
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

TEST_F(AnalyticsUploaderTests, RetryAfterParsing) {
    // 2015-10-21T07:28:00Z, the moment the dates below are read at.
    const std::int64_t now = 1445412480000;
    struct Case {
        const char* value;
        std::optional<std::chrono::milliseconds> delay;
    };
    const Case cases[] = {
        {"120", 120s},
        {" 7 ", 7s},
        {"0", 0s},
        {"Wed, 21 Oct 2015 07:28:30 GMT", 30s},      // an HTTP date half a minute ahead
        {"Wednesday, 21-Oct-15 07:29:00 GMT", 60s},  // the older date form
        {"Wed, 21 Oct 2015 07:00:00 GMT", 0s},       // a date gone by: no wait
        {"99999999999999999999", std::chrono::milliseconds(std::int64_t{999'999'999} * 1000)}, // capped later, not overflowed
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AnalyticsUploader::ParseRetryAfter(c.value, now), c.delay);
    }
}

// A 503 with Retry-After sets the next wait: longer than the back-off when it asks for more, and
// never beyond the back-off's longest delay.
TEST_F(AnalyticsUploaderTests, RetryAfterIsHonouredUpToTheLongestDelay) {
    struct Case {
        const char* retryAfter;
        std::chrono::milliseconds expected;
    };
    const Case cases[] = {
        {"", 50ms},     // no header: the first back-off delay
        {"1", 1000ms},  // one second, more than the back-off
        {"3600", 1500ms}, // an hour, cut to the longest delay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retryAfter);
        CaseRig rig;
        rig.outbox.Add(NumberedEvent(1));
        rig.collector.SetRetryAfter(c.retryAfter);
        rig.collector.Script({Behaviour::Unavailable});
        auto settings = FastSettings(rig.collector.Url());
        settings.firstRetryDelay = 50ms;
        settings.longestRetryDelay = 1500ms;
        AnalyticsOutboxWriter writer(rig.outbox, rig.queue, settings);
        writer.Start();
        ASSERT_TRUE(LocalCollector::WaitUntil([&] { return writer.UploaderStatus().failedRequests == 1; }));
        EXPECT_EQ(writer.UploaderStatus().lastRetryDelay, c.expected);
        // The retry after that wait goes through.
        ASSERT_TRUE(LocalCollector::WaitUntil([&] { return rig.outbox.Count() == 0; }));
        EXPECT_EQ(rig.collector.Requests(), 2u);
    }
}

// The collector stores the batch but answers after the uploader gave up on it and planned a
// retry, and the retry itself fails: the late answer alone must take the events out.
TEST_F(AnalyticsUploaderTests, LateAcknowledgementStillRemovesItsEvents) {
    Fill(3);
    // After the 200 ms the answer is awaited, before the transfer's own end at twice that.
    collector.SetLateDelay(300ms);
    collector.Script({Behaviour::AcknowledgeLate, Behaviour::ServerError, Behaviour::ServerError});
    auto settings = FastSettings(collector.Url());
    settings.requestTimeout = 200ms;
    settings.firstRetryDelay = 50ms;
    auto writer = StartWriter(settings);
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return outbox.Count() == 0; }));
    writer->Stop();
    auto status = writer->UploaderStatus();
    EXPECT_EQ(status.lateAcknowledgements, 3u);
    EXPECT_EQ(status.acknowledgedEvents, 3u);
    EXPECT_GE(status.failedRequests, 1u);
    EXPECT_EQ(collector.StoredCount(), 3u);
}

// At exit an answer in flight is awaited for the grace and applied; a collector that hangs
// costs the exit no more than the grace and leaves the events, unclaimed, for the next start.
TEST_F(AnalyticsUploaderTests, ExitWaitsTheGraceForAnAnswerInFlight) {
    struct Case {
        const char* what;
        Behaviour behaviour;
        std::size_t leftInOutbox;
    };
    const Case cases[] = {
        {"answer within the grace", Behaviour::AcknowledgeLate, 0},
        {"collector hangs", Behaviour::Hang, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseRig rig;
        rig.collector.SetLateDelay(c.behaviour == Behaviour::Hang ? 20s : 400ms);
        rig.collector.Script({c.behaviour});
        for (int i = 0; i < 4; ++i)
            rig.outbox.Add(NumberedEvent(i));
        AnalyticsOutboxWriterSettings writerSettings;
        writerSettings.exitGrace = 1000ms;
        auto settings = FastSettings(rig.collector.Url(), 10);
        AnalyticsOutboxWriter writer(rig.outbox, rig.queue, settings, writerSettings);
        writer.Start();
        ASSERT_TRUE(LocalCollector::WaitUntil([&] { return rig.collector.Requests() == 1; }));
        auto stopAt = std::chrono::steady_clock::now();
        writer.Stop();
        auto stopped = std::chrono::steady_clock::now() - stopAt;
        EXPECT_EQ(rig.outbox.Count(), c.leftInOutbox);
        // Bounded by the grace, not by the collector's 20 s (with room for a loaded machine).
        EXPECT_LT(stopped, 10s);
        // Whatever is left was given back: another uploader can claim it at once.
        AnalyticsClaimRequest claim;
        claim.token = "next-run";
        claim.nowMs = 0;
        claim.maxCount = 10;
        claim.sendableAs = [](const std::string&, const std::string& service) { return service; };
        EXPECT_EQ(rig.outbox.Claim(claim).entries.size(), c.leftInOutbox);
    }
}

// A level's end records events of two identities and asks for a flush just before the game
// quits: with a collector that answers at once, the exit sends both batches.
TEST_F(AnalyticsUploaderTests, ExitSendsWhatWaitsWhileTheCollectorAnswersQuickly) {
    auto identities = Identities("am-key", "fb-app");
    auto settings = FastSettings(collector.Url());
    settings.identities = identities;
    auto writer = StartWriter(settings);
    // One exchange first, so that the uploader knows how fast the collector answers.
    queue.Push(NumberedEvent(0), identities.FingerprintOf(AnalyticsServiceName::AppMetrica));
    writer->RequestFlush();
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return collector.StoredCount() == 1; }));
    for (int i = 1; i <= 2; ++i) {
        queue.Push(NumberedEvent(i, AnalyticsServiceName::Facebook),
                   identities.FingerprintOf(AnalyticsServiceName::Facebook));
        queue.Push(NumberedEvent(i), identities.FingerprintOf(AnalyticsServiceName::AppMetrica));
    }
    writer->RequestFlush();
    writer->Stop();
    EXPECT_EQ(outbox.Count(), 0u);
    EXPECT_EQ(collector.StoredCount(), 5u);
    EXPECT_EQ(collector.ReceivedIds(), 5u);
}

// Events keep the identity they were recorded under: a batch holds one identity, and events
// of an identity that is not configured any more stay in the outbox.
TEST_F(AnalyticsUploaderTests, EachBatchGoesUnderTheIdentityItsEventsWereRecordedUnder) {
    auto now = Identities("am-new", "fb-app");
    auto before = Identities("am-old", "fb-app");
    const std::string amNow = now.FingerprintOf(AnalyticsServiceName::AppMetrica);
    const std::string amBefore = before.FingerprintOf(AnalyticsServiceName::AppMetrica);
    const std::string facebook = now.FingerprintOf(AnalyticsServiceName::Facebook);
    ASSERT_NE(amNow, amBefore);
    for (int i = 0; i < 6; ++i) {
        queue.Push(NumberedEvent(i, AnalyticsServiceName::Facebook), facebook);
        queue.Push(NumberedEvent(i, AnalyticsServiceName::AppMetrica), i < 2 ? amBefore : amNow);
    }
    auto settings = FastSettings(collector.Url(), 100);
    settings.identities = now;
    auto writer = StartWriter(settings);
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return collector.StoredCount() == 10; }));
    writer->Stop();

    for (const auto& body : collector.Bodies()) {
        std::set<std::string> services;
        for (const auto& event : body["events"])
            services.insert(event["service"]);
        ASSERT_EQ(services.size(), 1u) << body.dump();
        const std::string service = *services.begin();
        if (service == "appmetrica")
            EXPECT_EQ(body["apps"], nlohmann::json({{"appmetrica", {{"api_key", "am-new"}}}}));
        else
            EXPECT_EQ(body["apps"], nlohmann::json({{"facebook", {{"app_id", "fb-app"}}}}));
    }
    // The two AppMetrica events of the old key wait, still under it.
    auto left = outbox.ReadBatch(10);
    ASSERT_EQ(left.size(), 2u);
    for (const auto& entry : left) {
        EXPECT_EQ(entry.identity, amBefore);
        EXPECT_EQ(entry.record.service, "appmetrica");
    }
    EXPECT_EQ(collector.ReceivedIds(), 10u);
}

// An outbox file written by the build before identities and claims (seven columns) is brought
// up to date and sent under the identities configured now.
TEST_F(AnalyticsUploaderTests, OutboxOfTheEarlierLayoutIsStillUploaded) {
    ServicesTestDir oldDir;
    auto file = AnalyticsOutbox::FileIn(oldDir.Path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        PRAGMA journal_mode=WAL;
        CREATE TABLE events(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
            time_ms INTEGER NOT NULL, service TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL,
            params TEXT NOT NULL);
        CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
        INSERT INTO meta VALUES('dropped', 2);
        INSERT INTO events(id, time_ms, service, kind, name, params) VALUES
            ('0123456789abcdef0123456789abcdef', 1700000000000, 'facebook', 'event', 'level_start', '[["num","int",3]]'),
            ('fedcba9876543210fedcba9876543210', 1700000000001, 'appmetrica', 'event', 'level_start', '[["num","int",3]]');
        )sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    AnalyticsOutbox old(file);
    ASSERT_TRUE(old.IsOpen());
    EXPECT_EQ(old.Count(), 2u);
    EXPECT_EQ(old.DroppedCount(), 2);
    AnalyticsEventQueue oldQueue;
    auto settings = FastSettings(collector.Url());
    settings.identities = Identities("am-key", "fb-app");
    AnalyticsOutboxWriter writer(old, oldQueue, settings);
    writer.Start();
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return old.Count() == 0; }));
    writer.Stop();
    std::set<std::string> ids;
    for (const auto& event : collector.StoredEvents())
        ids.insert(event["id"]);
    EXPECT_EQ(ids, (std::set<std::string>{"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"}));
    EXPECT_EQ(collector.Requests(), 2u); // one identity per batch
}

// Two uploaders on one outbox file (as two game processes on one data directory would be):
// every event reaches the collector once, none twice.
TEST_F(AnalyticsUploaderTests, TwoUploadersOnOneFileNeverSendTheSameEvent) {
    Fill(40);
    collector.SetLateDelay(30ms);
    std::vector<Behaviour> slow(40, Behaviour::AcknowledgeLate);
    collector.Script(slow);
    AnalyticsOutbox second(AnalyticsOutbox::FileIn(dir.Path()));
    AnalyticsEventQueue secondQueue;
    auto first = StartWriter(FastSettings(collector.Url(), 2));
    AnalyticsOutboxWriter other(second, secondQueue, FastSettings(collector.Url(), 2));
    other.Start();
    ASSERT_TRUE(LocalCollector::WaitUntil([&] { return collector.StoredCount() == 40; }));
    first->Stop();
    other.Stop();
    EXPECT_EQ(collector.ReceivedIds(), 40u);
    // Both took part.
    EXPECT_GT(first->UploaderStatus().acknowledgedEvents, 0u);
    EXPECT_GT(other.UploaderStatus().acknowledgedEvents, 0u);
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
    auto writer = StartWriter(FastSettings("https://127.0.0.1:" + std::to_string(port) + "/batches"));
    // Until the server listens the tries are refused; after that they fail on the certificate.
    bool refusedForCertificate = LocalCollector::WaitUntil([&] {
        writer->RequestFlush();
        return writer->UploaderStatus().lastError.find("certificate") != std::string::npos;
    });
    writer->Stop();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(refusedForCertificate) << writer->UploaderStatus().lastError;
    EXPECT_EQ(outbox.Count(), 3u);
    EXPECT_EQ(writer->UploaderStatus().acknowledgedEvents, 0u);
}

} // namespace
} // namespace engine
