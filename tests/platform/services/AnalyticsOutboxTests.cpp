#include "platform/services/AnalyticsOutbox.h"

#include "platform/Log.h"
#include "platform/services/support/ServicesTestDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace engine {
namespace {

using testing::ServicesTestDir;

AnalyticsRecord Event(std::string name, AnalyticsParameters parameters = {},
                      std::string service = std::string(AnalyticsServiceName::AppMetrica)) {
    return AnalyticsRecord{std::move(service), AnalyticsRecordKind::Event, std::move(name),
                           std::move(parameters)};
}

std::vector<std::string> Names(const std::vector<AnalyticsOutboxEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.record.name);
    return names;
}

// A clock that ticks one millisecond per reading, so times are known and distinct.
AnalyticsOutboxSettings TickingClock(std::int64_t start, std::size_t capacity = 10000) {
    AnalyticsOutboxSettings settings;
    settings.capacity = capacity;
    settings.clock = [now = start]() mutable { return now++; };
    return settings;
}

TEST(AnalyticsOutboxTests, RoundTripAfterReopenKeepsEveryField) {
    ServicesTestDir dir;
    AnalyticsParameters adParameters;
    adParameters.Set("ad_type", "rewarded")
        .Set("placement", "free_gems")
        .Set("result", "success")
        .Set("connection", true);
    AnalyticsParameters levelParameters;
    levelParameters.Set("num", 4).Set("result", "lose").Set("score", 12.25);
    const std::vector<AnalyticsRecord> records = {
        Event("video_ads_available", adParameters),
        Event("level_finish", levelParameters, std::string(AnalyticsServiceName::Facebook)),
        {std::string(AnalyticsServiceName::Facebook), AnalyticsRecordKind::AppActivation, "activate_app", {}},
        {std::string(AnalyticsServiceName::Facebook), AnalyticsRecordKind::GraphRequest,
         "/me?fields=name,friends", AnalyticsParameters().Set("method", "GET")},
    };

    std::vector<std::string> ids;
    {
        AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()), TickingClock(1'700'000'000'000));
        ASSERT_TRUE(outbox.IsOpen());
        for (const auto& record : records)
            ids.push_back(outbox.Add(record));
    }

    AnalyticsOutbox reopened(AnalyticsOutbox::FileIn(dir.Path()));
    auto entries = reopened.ReadBatch(100);
    ASSERT_EQ(entries.size(), records.size());
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(records[i].name);
        EXPECT_EQ(entries[i].record, records[i]);
        EXPECT_EQ(entries[i].id, ids[i]);
        EXPECT_EQ(entries[i].timeMs, 1'700'000'000'000 + static_cast<std::int64_t>(i));
        EXPECT_EQ(entries[i].id.size(), 32u);
        EXPECT_EQ(entries[i].id.find_first_not_of("0123456789abcdef"), std::string::npos);
        distinct.insert(entries[i].id);
    }
    EXPECT_EQ(distinct.size(), records.size());
    EXPECT_EQ(reopened.Count(), records.size());
    EXPECT_EQ(reopened.DroppedCount(), 0);
}

TEST(AnalyticsOutboxTests, BatchesComeOldestFirstAndRemoveTakesOnlyNamedIds) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    std::vector<std::string> ids;
    for (const char* name : {"a", "b", "c", "d", "e"})
        ids.push_back(outbox.Add(Event(name)));

    auto first = outbox.ReadBatch(2);
    EXPECT_EQ(Names(first), (std::vector<std::string>{"a", "b"}));
    // Reading does not consume.
    EXPECT_EQ(Names(outbox.ReadBatch(2)), (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(outbox.Remove({ids[1], "00000000000000000000000000000000", ids[3]}), 2u);
    EXPECT_EQ(Names(outbox.ReadBatch(10)), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(outbox.Count(), 3u);
    // Removing is not counted as dropping.
    EXPECT_EQ(outbox.DroppedCount(), 0);
}

TEST(AnalyticsOutboxTests, CapDropsOldestFirstAndKeepsTheCountAcrossReopen) {
    struct Case {
        std::size_t capacity;
        int added;
        std::vector<std::string> kept;
        std::int64_t dropped;
    };
    const Case cases[] = {
        {3, 3, {"0", "1", "2"}, 0},  // exactly full: nothing dropped
        {3, 4, {"1", "2", "3"}, 1},  // one over: the oldest goes
        {3, 10, {"7", "8", "9"}, 7}, // far over: only the newest three stay
        {1, 5, {"4"}, 4},            // a cap of one keeps the latest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", added " + std::to_string(c.added));
        ServicesTestDir dir;
        {
            AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()), TickingClock(0, c.capacity));
            for (int i = 0; i < c.added; ++i)
                outbox.Add(Event(std::to_string(i)));
            EXPECT_EQ(outbox.Count(), c.kept.size());
            EXPECT_EQ(outbox.DroppedCount(), c.dropped);
        }
        AnalyticsOutbox reopened(AnalyticsOutbox::FileIn(dir.Path()), TickingClock(0, c.capacity));
        EXPECT_EQ(Names(reopened.ReadBatch(100)), c.kept);
        EXPECT_EQ(reopened.DroppedCount(), c.dropped);
        // The count keeps growing across sessions.
        reopened.Add(Event("next"));
        EXPECT_EQ(reopened.DroppedCount(), c.dropped + (c.kept.size() == c.capacity ? 1 : 0));
    }
}

// The child writes its events and tells the parent, which kills it with SIGKILL: no destructor,
// no sqlite3_close, no checkpoint. Every event Add returned for must be there after reopening.
TEST(AnalyticsOutboxTests, EveryAddedEventSurvivesSigkill) {
    ServicesTestDir dir;
    constexpr int EventCount = 25;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // Heap objects: nothing must run on the way out, and the kill comes first anyway.
        auto* outbox = new AnalyticsOutbox(AnalyticsOutbox::FileIn(dir.Path()));
        int written = 0;
        for (int i = 0; i < EventCount; ++i)
            if (!outbox->Add(Event("kill_" + std::to_string(i), AnalyticsParameters().Set("i", i))).empty())
                ++written;
        char report = written == EventCount ? 'y' : 'n';
        if (write(pipeEnds[1], &report, 1) != 1) _exit(3);
        for (;;)
            pause();
    }
    close(pipeEnds[1]);
    char report = 0;
    ASSERT_EQ(read(pipeEnds[0], &report, 1), 1);
    close(pipeEnds[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(report, 'y') << "the child could not store its events";

    AnalyticsOutbox reopened(AnalyticsOutbox::FileIn(dir.Path()));
    auto entries = reopened.ReadBatch(1000);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(EventCount));
    for (int i = 0; i < EventCount; ++i) {
        EXPECT_EQ(entries[i].record.name, "kill_" + std::to_string(i));
        EXPECT_EQ(entries[i].record.parameters, AnalyticsParameters().Set("i", i));
    }
}

// Closing leaves the commits in the write-ahead log (no checkpoint, no syncs at the end of a run):
// every later open reads them back, and the log is folded into the file often enough to stay small
// over many runs.
TEST(AnalyticsOutboxTests, ClosingKeepsTheLogWhichTheNextOpenReadsBackAndWhichStaysSmall) {
    ServicesTestDir dir;
    const auto file = AnalyticsOutbox::FileIn(dir.Path());
    const std::string log = file.string() + "-wal";
    constexpr int Runs = 40, EventsPerRun = 3;
    std::uintmax_t largestLog = 0;
    for (int run = 0; run < Runs; ++run) {
        {
            AnalyticsOutbox outbox(file);
            ASSERT_TRUE(outbox.IsOpen());
            ASSERT_EQ(outbox.Count(), static_cast<std::size_t>(run * EventsPerRun)) << "run " << run;
            for (int i = 0; i < EventsPerRun; ++i)
                outbox.Add(Event("run_" + std::to_string(run) + "_" + std::to_string(i)));
        }
        ASSERT_TRUE(std::filesystem::exists(log)) << "run " << run;
        if (run == 0) EXPECT_GT(std::filesystem::file_size(log), 0u) << "the close folded the log into the file";
        largestLog = std::max(largestLog, std::filesystem::file_size(log));
    }
    // Without the auto-checkpoint the log would hold every run's pages (about 1 MB here).
    EXPECT_LT(largestLog, 256u * 1024u);

    AnalyticsOutbox reopened(file);
    const auto entries = reopened.ReadBatch(1000);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(Runs * EventsPerRun));
    for (int run = 0; run < Runs; ++run)
        for (int i = 0; i < EventsPerRun; ++i)
            EXPECT_EQ(entries[static_cast<std::size_t>(run * EventsPerRun + i)].record.name,
                      "run_" + std::to_string(run) + "_" + std::to_string(i));
}

// Ways an outbox file can be unusable; each must be set aside with a log line naming it, and a
// working empty outbox must take its place.
TEST(AnalyticsOutboxTests, DamagedFileIsSetAsideAndAFreshOutboxStarts) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
    };
    const Case cases[] = {
        {"text that is no database",
         [](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
         }},
        {"a database cut short",
         [](const std::filesystem::path& file) {
             {
                 AnalyticsOutbox outbox(file);
                 for (int i = 0; i < 300; ++i)
                     outbox.Add(Event("filler", AnalyticsParameters().Set("text", std::string(200, 'p'))));
             }
             // Fold the journal in first so the cut hits the main file's pages.
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
             std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         }},
        {"another program's database under our name",
         [](const std::filesystem::path& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE events(x INTEGER); INSERT INTO events VALUES(1)", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesTestDir dir;
        auto file = AnalyticsOutbox::FileIn(dir.Path());
        c.damage(file);
        auto damagedBytes = ServicesTestDir::Read(file);

        LogCapture capture;
        AnalyticsOutbox outbox(file);
        ASSERT_TRUE(outbox.IsOpen());
        EXPECT_EQ(outbox.Count(), 0u);
        auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("damaged"), std::string::npos) << lines[0];

        std::vector<std::filesystem::path> aside;
        for (const auto& item : std::filesystem::directory_iterator(dir.Path()))
            if (item.path().filename().string().starts_with("analytics-outbox.db.damaged-") &&
                !item.path().string().ends_with("-wal") && !item.path().string().ends_with("-shm"))
                aside.push_back(item.path());
        ASSERT_EQ(aside.size(), 1u);
        // Compared quietly: a failure must not print kilobytes of binary.
        EXPECT_TRUE(ServicesTestDir::Read(aside[0]) == damagedBytes)
            << "the damaged file must be kept as it was";

        outbox.Add(Event("after"));
        EXPECT_EQ(Names(outbox.ReadBatch(10)), (std::vector<std::string>{"after"}));
    }
}

TEST(AnalyticsOutboxTests, UnreadableRowsAreDroppedAndCounted) {
    ServicesTestDir dir;
    auto file = AnalyticsOutbox::FileIn(dir.Path());
    {
        AnalyticsOutbox outbox(file);
        for (const char* name : {"good1", "bad", "good2"})
            outbox.Add(Event(name));
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE events SET params = '{not json' WHERE name = 'bad'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    AnalyticsOutbox outbox(file);
    LogCapture capture;
    EXPECT_EQ(Names(outbox.ReadBatch(10)), (std::vector<std::string>{"good1", "good2"}));
    EXPECT_TRUE(capture.Contains("dropped 1 unreadable events"));
    EXPECT_EQ(outbox.Count(), 2u);
    EXPECT_EQ(outbox.DroppedCount(), 1);
    EXPECT_EQ(Names(outbox.ReadBatch(10)), (std::vector<std::string>{"good1", "good2"}));
}

AnalyticsClaimRequest ClaimBy(std::string token, std::int64_t nowMs, std::size_t maxCount = 10) {
    AnalyticsClaimRequest request;
    request.token = std::move(token);
    request.nowMs = nowMs;
    request.leaseMs = 1000;
    request.maxCount = maxCount;
    // Everything may be sent, each identity under itself.
    request.sendableAs = [](const std::string& identity, const std::string& service) {
        return identity.empty() ? service : identity;
    };
    return request;
}

// A claim holds events for its lease: another uploader gets none of them until it runs out (as
// when the claiming process was killed), the claimer itself may take them again, and a release
// gives them back at once.
TEST(AnalyticsOutboxTests, ClaimsKeepEventsFromOtherUploadersUntilTheyExpire) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    for (int i = 0; i < 5; ++i)
        outbox.Add(Event(std::to_string(i)));
    AnalyticsOutbox other(AnalyticsOutbox::FileIn(dir.Path())); // a second connection, as another process has

    EXPECT_EQ(Names(outbox.Claim(ClaimBy("a", 10'000, 3)).entries), (std::vector<std::string>{"0", "1", "2"}));
    struct Step {
        const char* what;
        std::string token;
        std::int64_t nowMs;
        std::vector<std::string> claimed;
    };
    const Step steps[] = {
        {"another uploader takes only the rest", "b", 10'500, {"3", "4"}},
        {"nothing is left for a third", "c", 10'600, {}},
        {"the first may take its own again", "a", 10'700, {"0", "1", "2"}},
        {"both leases have run out (a's was renewed at 10 700)", "c", 11'700, {"0", "1", "2", "3", "4"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Names(other.Claim(ClaimBy(step.token, step.nowMs)).entries), step.claimed);
    }
    other.Release("c");
    other.Release("b");
    EXPECT_EQ(Names(outbox.Claim(ClaimBy("d", 11'800)).entries), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // Claims are no removal.
    EXPECT_EQ(outbox.Count(), 5u);
}

// A batch holds one identity: the oldest group that may be sent now, skipping the groups that
// may not (an identity that is not configured any more).
TEST(AnalyticsOutboxTests, ClaimTakesOneSendableIdentityOldestFirst) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    std::vector<AnalyticsQueuedEvent> events;
    const char* identities[] = {"gone", "fb", "am", "fb", "gone", "am"};
    for (int i = 0; i < 6; ++i)
        events.push_back({i, identities[i], Event(std::to_string(i))});
    ASSERT_EQ(outbox.AddAll(events), 6u);
    auto request = ClaimBy("a", 0);
    request.sendableAs = [](const std::string& identity, const std::string&) {
        return identity == "gone" ? std::string() : identity;
    };
    auto first = outbox.Claim(request);
    EXPECT_EQ(first.identity, "fb");
    EXPECT_EQ(Names(first.entries), (std::vector<std::string>{"1", "3"}));
    auto second = outbox.Claim(ClaimBy("b", 0));
    // "gone" may be sent under this request's rule: it is older than "am".
    EXPECT_EQ(second.identity, "gone");
    request.token = "c";
    auto third = outbox.Claim(request);
    EXPECT_EQ(third.identity, "am");
    EXPECT_EQ(Names(third.entries), (std::vector<std::string>{"2", "5"}));
    request.token = "e";
    EXPECT_TRUE(outbox.Claim(request).entries.empty());
}

TEST(AnalyticsOutboxTests, UnopenableLocationDropsEventsWithoutCrashing) {
    ServicesTestDir dir;
    // The data directory is a plain file, so nothing can be created below it.
    dir.Write("not-a-directory", "x");
    LogCapture capture;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir / "not-a-directory"));
    EXPECT_FALSE(outbox.IsOpen());
    EXPECT_TRUE(outbox.Add(Event("lost")).empty());
    EXPECT_TRUE(outbox.ReadBatch(10).empty());
    EXPECT_EQ(outbox.Remove({"x"}), 0u);
    EXPECT_TRUE(capture.Contains("cannot be opened"));
    EXPECT_TRUE(capture.Contains("an event was dropped"));
}

} // namespace
} // namespace engine
