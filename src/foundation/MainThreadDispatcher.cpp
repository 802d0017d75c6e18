#include "foundation/MainThreadDispatcher.h"

#include "platform/resources/ComponentRegistry.h"

#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace handoff {

ENGINE_REGISTER_COMPONENT(MainThreadDispatcher);

// The lock only covers moving actions in and out; it is never held while an action runs,
// so an action may dispatch again, and another thread never waits for game code.
struct MainThreadDispatcher::Queue {
    mutable std::mutex mutex;
    std::deque<Action> actions;
    bool open = true; // false once the dispatcher is destroyed; guarded by `mutex`

    void Push(Action action) {
        std::lock_guard lock(mutex);
        actions.push_back(std::move(action));
    }
};

namespace {

// The queue that other threads dispatch to: the one of the dispatcher created last. Held
// weakly so that it goes with its dispatcher; typeless because the queue type is private.
std::mutex currentQueueMutex;
std::weak_ptr<void> currentQueue;

} // namespace

MainThreadDispatcher::MainThreadDispatcher() : queue(std::make_shared<Queue>()) {}

MainThreadDispatcher::~MainThreadDispatcher() = default;

void MainThreadDispatcher::Awake() {
    instance = this;
    std::lock_guard lock(currentQueueMutex);
    currentQueue = queue;
}

void MainThreadDispatcher::OnDestroy() {
    std::lock_guard lock(queue->mutex);
    queue->open = false;
}

void MainThreadDispatcher::Dispatch(Action action) {
    if (!action) throw std::invalid_argument("MainThreadDispatcher::Dispatch: empty action");
    queue->Push(std::move(action));
}

bool MainThreadDispatcher::TryDispatchFromAnyThread(Action action) {
    if (!action) throw std::invalid_argument("MainThreadDispatcher::TryDispatchFromAnyThread: empty action");
    std::shared_ptr<Queue> target;
    {
        std::lock_guard lock(currentQueueMutex);
        target = std::static_pointer_cast<Queue>(currentQueue.lock());
    }
    if (!target) return false;
    std::lock_guard lock(target->mutex);
    if (!target->open) return false;
    target->actions.push_back(std::move(action));
    return true;
}

size_t MainThreadDispatcher::QueuedCount() const {
    std::lock_guard lock(queue->mutex);
    return queue->actions.size();
}

void MainThreadDispatcher::Update() {
    // Emptiness is tested again before every action, so actions dispatched during the drain
    // run in this same drain, after everything queued before them. A failing action leaves
    // the update (the frame loop logs it); it is already off the queue, and the rest wait
    // for the next frame.
    const std::shared_ptr<Queue> drained = queue;
    while (true) {
        Action next;
        {
            std::lock_guard lock(drained->mutex);
            if (drained->actions.empty()) return;
            next = std::move(drained->actions.front());
            drained->actions.pop_front();
        }
        next();
    }
}

} // namespace handoff
