/*
 * Moves queued analytics events into the outbox and drives the uploader in rounds: a requested
 * discard first, then a commit, then one upload step. Run repeats the rounds on the writer's
 * thread and sleeps between them, while Pump does a single one on the caller's thread. CommitNow
 * and DiscardEverything wake the sleeper and wait on `changed` until `committed` or `discards`
 * reaches their target. With no thread running, both do the work inline.
 */
#include "platform/services/AnalyticsOutboxWriter.h"

#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/PlatformAnalyticsTransport.h"

namespace engine {

AnalyticsOutboxWriter::AnalyticsOutboxWriter(AnalyticsOutbox& outbox, AnalyticsEventQueue& queue,
                                             std::optional<AnalyticsUploaderSettings> uploaderSettings,
                                             AnalyticsOutboxWriterSettings settings,
                                             std::unique_ptr<AnalyticsTransport> transport)
    : outbox(outbox), queue(queue), settings(settings), transport(std::move(transport)) {
    if (uploaderSettings && AnalyticsUploader::CanUse(*uploaderSettings)) {
        // The parameter of the same name was moved from in the initialiser list, so the member
        // must be reached through `this`.
        if (!this->transport) this->transport = MakePlatformAnalyticsTransport();
        uploader = std::make_unique<AnalyticsUploader>(outbox, *this->transport, std::move(*uploaderSettings));
    }
    queue.SetWake([this] { Wake(); });
}

AnalyticsOutboxWriter::~AnalyticsOutboxWriter() {
    Stop();
    queue.SetWake({});
}

void AnalyticsOutboxWriter::Start() {
    if (thread.joinable()) return;
    stopping = false;
    thread = std::thread([this] { Run(); });
}

void AnalyticsOutboxWriter::Wake() {
    // The writer's thread sleeps in the transport when there is one and on `changed` otherwise, so
    // the wake must go to the same place.
    if (transport) {
        transport->Wake();
        return;
    }
    std::lock_guard lock(mutex);
    // Stays set until the sleeper clears it, so a wake that arrives during a round makes the next
    // wait return at once.
    woken = true;
    changed.notify_all();
}

void AnalyticsOutboxWriter::Run() {
    using Clock = AnalyticsUploader::Clock;
    while (!stopping) {
        Round();
        if (stopping) break;
        auto now = Clock::now();
        auto until = uploader ? nextUpload : now + std::chrono::hours(1);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // An upload that fell due during the round gives a negative wait, which becomes no wait.
        if (wait.count() < 0) wait = std::chrono::milliseconds(0);
        if (transport) {
            transport->Wait(wait);
        } else {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, wait, [&] { return woken; });
            woken = false;
        }
    }
    CommitQueue();
    if (uploader) uploader->Finish(settings.exitGrace);
    // Picks up events pushed while Finish was waiting for an answer.
    CommitQueue();
}

void AnalyticsOutboxWriter::Round() {
    if (discardRequested.exchange(false)) {
        queue.Clear();
        outbox.Clear();
        std::lock_guard lock(mutex);
        ++discards;
        changed.notify_all();
    }
    CommitQueue();
    if (uploader) nextUpload = uploader->Step(AnalyticsUploader::Clock::now());
}

void AnalyticsOutboxWriter::Pump() {
    // `taken` and `nextUpload` have no lock, so a round here must not run beside the thread's own.
    if (thread.joinable()) return;
    Round();
}

void AnalyticsOutboxWriter::CommitQueue() {
    std::uint64_t pushedSoFar = 0;
    std::uint64_t dropped = queue.TakeAll(taken, &pushedSoFar);
    if (!taken.empty() || dropped > 0) outbox.AddAll(taken, dropped);
    taken.clear();
    std::lock_guard lock(mutex);
    // A running total, not the size of this batch: with 12 pushed so far it becomes 12, even if
    // only 2 were taken now. It is set after AddAll returns because CommitNow waits on it.
    committed = pushedSoFar;
    changed.notify_all();
}

void AnalyticsOutboxWriter::Stop() {
    if (thread.joinable()) {
        // Set before the wake, so the thread finds it when it leaves its wait.
        stopping = true;
        Wake();
        thread.join();
        return;
    }
    // Without a thread nothing may block: what is queued is committed, answers are not awaited.
    CommitQueue();
    if (uploader) uploader->Finish(std::chrono::milliseconds(0));
}

bool AnalyticsOutboxWriter::CommitNow(std::chrono::milliseconds most) {
    if (!thread.joinable()) {
        CommitQueue();
        return true;
    }
    // Read once, before waiting, so events pushed later do not prolong the wait.
    std::uint64_t target = queue.PushedCount();
    Wake();
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, most, [&] { return committed >= target; });
}

void AnalyticsOutboxWriter::RequestFlush() {
    if (!uploader) return;
    uploader->RequestFlush();
    Wake();
}

void AnalyticsOutboxWriter::DiscardEverything() {
    if (!thread.joinable()) {
        queue.Clear();
        outbox.Clear();
        return;
    }
    std::unique_lock lock(mutex);
    std::uint64_t target = discards + 1;
    discardRequested = true;
    // Wake may lock this same mutex, which is not recursive, so holding it here would deadlock.
    lock.unlock();
    Wake();
    lock.lock();
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return discards >= target; });
}

AnalyticsUploaderStatus AnalyticsOutboxWriter::UploaderStatus() const {
    return uploader ? uploader->Status() : AnalyticsUploaderStatus{};
}

std::uint64_t AnalyticsOutboxWriter::CommittedCount() const {
    std::lock_guard lock(mutex);
    return committed;
}

} // namespace engine
