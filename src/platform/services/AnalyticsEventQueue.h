#pragma once

#include "platform/services/AnalyticsRecord.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// A record on its way to the outbox: when it was made and the identity (fingerprint) of its
// service at that moment.
struct AnalyticsQueuedEvent {
    std::int64_t timeMs = 0;
    std::string identity;
    AnalyticsRecord record;
};

// The hand-over between the thread that reports events (the main thread) and the outbox's one
// writer: a push is a short lock and an append, never a disk access. The queue is bounded:
// when the writer cannot keep up (a stalled disk), the oldest waiting events are dropped and
// counted, and the count reaches the outbox with the next commit.
class AnalyticsEventQueue {
public:
    explicit AnalyticsEventQueue(std::size_t capacity = 4096);

    // Called after a push that found the queue empty: how the writer is woken. It runs under the
    // queue's lock, so it must be short and must not touch the queue.
    void SetWake(std::function<void()> wake);

    // Appends `record` of identity `identity`, stamped with the wall clock now. Returns at once.
    void Push(AnalyticsRecord record, std::string identity);
    void Push(AnalyticsQueuedEvent event);

    // Everything waiting, oldest first, and how many were dropped since the last take. The
    // vector handed in is cleared and kept as the next buffer, so steady use allocates nothing.
    // `pushedSoFar`, when given, receives the number of pushes up to this take.
    std::uint64_t TakeAll(std::vector<AnalyticsQueuedEvent>& into, std::uint64_t* pushedSoFar = nullptr);
    // Throws away what is waiting (the player stopped sharing usage data).
    void Clear();

    // Pushes accepted since the queue was made (dropped ones included).
    std::uint64_t PushedCount() const;
    std::size_t Size() const;

private:
    const std::size_t capacity;
    std::function<void()> wake;
    mutable std::mutex mutex;
    std::vector<AnalyticsQueuedEvent> waiting;
    std::size_t first = 0; // waiting[first..] are still queued after an overflow
    std::uint64_t dropped = 0;
    std::uint64_t pushed = 0;
};

} // namespace engine
