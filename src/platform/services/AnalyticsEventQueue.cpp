/*
 * Passes events to the writer through one vector guarded by a mutex. Push appends at the back and
 * wakes the writer when nothing was waiting; TakeAll swaps the vector with the writer's emptied
 * one. Entries before `first` are dropped ones awaiting removal, so the live count is
 * waiting.size() - first.
 */
#include "platform/services/AnalyticsEventQueue.h"

#include <algorithm>
#include <chrono>

namespace engine {

AnalyticsEventQueue::AnalyticsEventQueue(std::size_t capacity) : capacity(std::max<std::size_t>(capacity, 1)) {
    waiting.reserve(std::min<std::size_t>(this->capacity, 256));
}

void AnalyticsEventQueue::SetWake(std::function<void()> wakeWriter) {
    std::lock_guard lock(mutex);
    wake = std::move(wakeWriter);
}

void AnalyticsEventQueue::Push(AnalyticsRecord record, std::string identity) {
    using namespace std::chrono;
    std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    Push(AnalyticsQueuedEvent{now, std::move(identity), std::move(record)});
}

void AnalyticsEventQueue::Push(AnalyticsQueuedEvent event) {
    std::lock_guard lock(mutex);
    {
        bool wasEmpty = waiting.size() == first;
        ++pushed;
        // Dropping moves an index instead of shifting the vector each time. With capacity 4, the
        // fifth push sets `first` to 1; the fourth drop brings it to 4, and those four are erased
        // together.
        if (waiting.size() - first >= capacity) {
            // The oldest goes; it is compacted away at the next take.
            ++first;
            ++dropped;
            if (first >= capacity) {
                waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(first));
                first = 0;
            }
        }
        waiting.push_back(std::move(event));
        // One wake per batch: a writer that has not taken the queue yet will find this event too.
        if (wasEmpty && wake) wake();
    }
}

std::uint64_t AnalyticsEventQueue::TakeAll(std::vector<AnalyticsQueuedEvent>& into, std::uint64_t* pushedSoFar) {
    into.clear();
    std::lock_guard lock(mutex);
    if (pushedSoFar) *pushedSoFar = pushed;
    // Dropped entries must go before the swap, or the writer would receive them.
    if (first > 0) waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(first));
    first = 0;
    std::swap(into, waiting);
    std::uint64_t count = dropped;
    dropped = 0;
    return count;
}

// `pushed` is kept, so the total never runs backwards.
void AnalyticsEventQueue::Clear() {
    std::lock_guard lock(mutex);
    waiting.clear();
    first = 0;
    dropped = 0;
}

std::uint64_t AnalyticsEventQueue::PushedCount() const {
    std::lock_guard lock(mutex);
    return pushed;
}

std::size_t AnalyticsEventQueue::Size() const {
    std::lock_guard lock(mutex);
    return waiting.size() - first;
}

} // namespace engine
