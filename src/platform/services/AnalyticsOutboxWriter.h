#pragma once

#include "platform/services/AnalyticsEventQueue.h"
#include "platform/services/AnalyticsUploader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine {

class AnalyticsOutbox;
class AnalyticsTransport;

struct AnalyticsOutboxWriterSettings {
    // At exit, how long an answer in flight is waited for (and applied) before the process goes.
    std::chrono::milliseconds exitGrace{1000};
};

// The one user of the outbox database in the game: it takes what the event queue holds and
// commits it in one transaction per wake-up, and it drives the uploader. The thread that
// records events only appends to the queue, so it never waits for SQLite or a disk sync.
//
// Start() runs all of it on a thread of its own; a build without threads calls Pump() from its
// frame instead. Stop() (and the destructor) commit what is queued, wait out the exit grace
// for an answer in flight, and end.
class AnalyticsOutboxWriter {
public:
    // `outbox` and `queue` must outlive the writer. With `uploaderSettings` (an endpoint that can be
    // used) it also uploads, over `transport` (curl when none is given).
    AnalyticsOutboxWriter(AnalyticsOutbox& outbox, AnalyticsEventQueue& queue,
                          std::optional<AnalyticsUploaderSettings> uploaderSettings = std::nullopt,
                          AnalyticsOutboxWriterSettings settings = {},
                          std::unique_ptr<AnalyticsTransport> transport = nullptr);
    ~AnalyticsOutboxWriter();
    AnalyticsOutboxWriter(const AnalyticsOutboxWriter&) = delete;
    AnalyticsOutboxWriter& operator=(const AnalyticsOutboxWriter&) = delete;

    // Starts the writer's thread. Starting twice does nothing.
    void Start();
    // One round without waiting, for a build that has no threads: commits the queue and moves
    // uploads on.
    void Pump();
    // Commits what is queued, waits at most the exit grace for answers in flight, and ends the
    // thread. Events not yet acknowledged stay in the outbox. Any later push stays queued.
    void Stop();

    // Blocks until everything pushed before the call is committed, or `most` has passed; true
    // when it was. For the moment the game pauses, when a phone may end it without warning.
    bool CommitNow(std::chrono::milliseconds most = std::chrono::seconds(2));
    // Asks for an upload now; returns at once. A back-off in progress is still waited out.
    void RequestFlush();
    // Throws away what is queued and every event in the outbox (the player stopped sharing usage
    // data), and waits for it to be done.
    void DiscardEverything();

    bool Uploads() const { return uploader != nullptr; }
    AnalyticsUploaderStatus UploaderStatus() const;
    // Events taken from the queue so far whose commit has returned (stored, or dropped with a log line).
    std::uint64_t CommittedCount() const;

private:
    void Run();
    void Round();
    void CommitQueue();
    void Wake();

    AnalyticsOutbox& outbox;
    AnalyticsEventQueue& queue;
    AnalyticsOutboxWriterSettings settings;
    std::unique_ptr<AnalyticsTransport> transport;
    std::unique_ptr<AnalyticsUploader> uploader;

    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> discardRequested{false};
    AnalyticsUploader::Clock::time_point nextUpload{};

    // Guards the two counts and the wake flag of a writer without a transport.
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
    std::uint64_t committed = 0;
    std::uint64_t discards = 0;
    std::vector<AnalyticsQueuedEvent> taken; // the writer's buffer, reused
};

} // namespace engine
