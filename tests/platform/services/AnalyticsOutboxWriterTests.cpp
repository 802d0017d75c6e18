#include "platform/services/AnalyticsOutboxWriter.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/support/ServicesTestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {

using testing::ServicesTestDir;
using namespace std::chrono_literals;

AnalyticsRecord NumberedRecord(int i) {
    return {"appmetrica", AnalyticsRecordKind::Event, "event_" + std::to_string(i), AnalyticsParameters().Set("i", i)};
}

std::vector<std::string> CommittedNames(const std::vector<AnalyticsOutboxEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.record.name);
    return names;
}

TEST(AnalyticsOutboxWriterTests, QueuedEventsAreCommittedInOrderWithTheirTimeAndIdentity) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    AnalyticsEventQueue queue;
    AnalyticsOutboxWriter writer(outbox, queue);
    writer.Start();
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        queue.Push(AnalyticsQueuedEvent{1000 + i, i % 2 ? "identity-b" : "identity-a", NumberedRecord(i)});
        expected.push_back("event_" + std::to_string(i));
    }
    ASSERT_TRUE(writer.CommitNow());
    EXPECT_EQ(writer.CommittedCount(), 50u);
    auto entries = outbox.ReadBatch(100);
    EXPECT_EQ(CommittedNames(entries), expected);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(entries[i].timeMs, 1000 + i);
        EXPECT_EQ(entries[i].identity, i % 2 ? "identity-b" : "identity-a");
        EXPECT_EQ(entries[i].record, NumberedRecord(i));
    }
}

TEST(AnalyticsOutboxWriterTests, StopCommitsWhatIsStillQueued) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    AnalyticsEventQueue queue;
    {
        AnalyticsOutboxWriter writer(outbox, queue);
        writer.Start();
        for (int i = 0; i < 200; ++i)
            queue.Push(NumberedRecord(i), "");
        // No CommitNow: the writer's end must take everything with it.
    }
    EXPECT_EQ(outbox.Count(), 200u);
    // Pushed after the writer is gone: stays queued, a later writer commits it.
    queue.Push(NumberedRecord(200), "");
    AnalyticsOutboxWriter pumped(outbox, queue);
    pumped.Pump();
    EXPECT_EQ(outbox.Count(), 201u);
}

// A writer that cannot keep up (nobody takes the queue here) loses the oldest events, counted
// in the outbox's dropped total at the next commit; the newest are kept.
TEST(AnalyticsOutboxWriterTests, FullQueueDropsTheOldestAndCountsThem) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    AnalyticsEventQueue queue(3);
    for (int i = 0; i < 8; ++i)
        queue.Push(NumberedRecord(i), "");
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.PushedCount(), 8u);
    AnalyticsOutboxWriter writer(outbox, queue);
    writer.Pump();
    EXPECT_EQ(CommittedNames(outbox.ReadBatch(10)), (std::vector<std::string>{"event_5", "event_6", "event_7"}));
    EXPECT_EQ(outbox.DroppedCount(), 5);
}

TEST(AnalyticsOutboxWriterTests, DiscardEverythingEmptiesQueueAndOutbox) {
    ServicesTestDir dir;
    AnalyticsOutbox outbox(AnalyticsOutbox::FileIn(dir.Path()));
    AnalyticsEventQueue queue;
    AnalyticsOutboxWriter writer(outbox, queue);
    writer.Start();
    for (int i = 0; i < 20; ++i)
        queue.Push(NumberedRecord(i), "");
    ASSERT_TRUE(writer.CommitNow());
    for (int i = 20; i < 30; ++i)
        queue.Push(NumberedRecord(i), "");
    writer.DiscardEverything();
    ASSERT_TRUE(writer.CommitNow());
    EXPECT_EQ(outbox.Count(), 0u);
    queue.Push(NumberedRecord(30), "");
    ASSERT_TRUE(writer.CommitNow());
    EXPECT_EQ(CommittedNames(outbox.ReadBatch(10)), (std::vector<std::string>{"event_30"}));
}

// What one kill costs. A child records events the way the game does, in bursts at frame pace,
// with the writer committing on its own thread, and reports after every push how many it has
// pushed and how many the writer had committed by then. The parent kills it with SIGKILL at a
// random moment and reopens the outbox: every committed event must be there; what was only
// queued may be gone, and the most that was is printed. HANDOFF_KILL_RUNS sets the number of
// kills (a few by default, to keep the suite short).
TEST(AnalyticsOutboxWriterTests, SigkillLosesNothingCommittedAndCountsWhatWasOnlyQueued) {
    int runs = 6;
    if (const char* value = std::getenv("HANDOFF_KILL_RUNS")) runs = std::max(1, std::atoi(value));
    constexpr int Burst = 6; // the most one report makes (an interstitial opening)
    std::mt19937 random(12345);
    std::uint64_t mostLost = 0, mostQueued = 0, totalPushed = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("kill " + std::to_string(run));
        ServicesTestDir dir;
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            // Heap objects: nothing must run on the way out, and the kill comes first anyway.
            auto* outbox = new AnalyticsOutbox(AnalyticsOutbox::FileIn(dir.Path()));
            auto* queue = new AnalyticsEventQueue();
            auto* writer = new AnalyticsOutboxWriter(*outbox, *queue);
            writer->Start();
            for (int i = 0;; ++i) {
                queue->Push(NumberedRecord(i), "");
                std::uint64_t report[2] = {static_cast<std::uint64_t>(i + 1), writer->CommittedCount()};
                if (write(pipeEnds[1], report, sizeof report) != sizeof report) _exit(3);
                if ((i + 1) % Burst == 0) std::this_thread::sleep_for(16ms);
            }
        }
        close(pipeEnds[1]);
        std::uint64_t report[2] = {0, 0}, last[2] = {0, 0};
        // The first report shows the child is recording; the kill falls somewhere in the next 0.4 s.
        ASSERT_EQ(read(pipeEnds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Every report written before the kill is in the pipe; the last one counts.
        std::copy(report, report + 2, last);
        while (read(pipeEnds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report))
            std::copy(report, report + 2, last);
        close(pipeEnds[0]);
        const std::uint64_t pushed = last[0], committed = last[1];

        AnalyticsOutbox reopened(AnalyticsOutbox::FileIn(dir.Path()));
        auto entries = reopened.ReadBatch(100000);
        // Committed events come first, in order, and none of them is missing.
        ASSERT_GE(entries.size(), committed);
        for (std::uint64_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(entries[i].record.name, "event_" + std::to_string(i));
        ASSERT_LE(entries.size(), pushed + 1); // the push after the last report may have landed too
        std::uint64_t lost = pushed > entries.size() ? pushed - entries.size() : 0;
        mostLost = std::max(mostLost, lost);
        mostQueued = std::max(mostQueued, pushed - committed);
        totalPushed += pushed;
    }
    std::cout << "[ kill runs ] " << runs << " kills, " << totalPushed << " events recorded, at most " << mostLost
              << " lost in one kill (at most " << mostQueued << " queued but not yet committed when reported)\n";
}

} // namespace
} // namespace engine
