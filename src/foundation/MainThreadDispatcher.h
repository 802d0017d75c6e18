#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>
#include <memory>

namespace handoff {

// A first-in-first-out queue of actions, drained completely in the component's per-frame
// update on the main thread. Code uses it to run work after its own call stack has returned:
// leaving an event channel from inside its publication, re-entering the level cycle after a
// window's button.
//
// It is placed in the first scene, in the object tree that survives scene loads, and lives
// for the whole run: callers use Instance() without checks. The dispatcher created last is
// the one Instance() returns; an earlier one still drains its own queue while it exists.
class MainThreadDispatcher final : public engine::Component {
    ENGINE_COMPONENT(MainThreadDispatcher)
public:
    using Action = std::function<void()>;

    MainThreadDispatcher();
    ~MainThreadDispatcher() override;

    // The dispatcher that callers use: set by each dispatcher when it is created, never
    // cleared. It reads as none before the first one and once that one is destroyed; then
    // `Instance()->Dispatch(a)` throws engine::MissingReferenceError instead of crashing.
    static engine::Ref<MainThreadDispatcher> Instance() { return instance; }

    // Appends `action` to the queue and returns; it never runs the action at once, also not
    // from inside an action of the drain. Main thread. Throws std::invalid_argument for an
    // empty action, so the mistake surfaces at its cause rather than at the drain.
    void Dispatch(Action action);

    // Dispatch for code on another thread: appends to the queue of the dispatcher created
    // last. Returns false, dropping the action, when none exists or it has been destroyed.
    static bool TryDispatchFromAnyThread(Action action);

    // Number of actions waiting; for diagnostics.
    size_t QueuedCount() const;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Queue;

    // Shared with other threads' dispatches, which may still hold it while this component goes.
    std::shared_ptr<Queue> queue;

    inline static engine::Ref<MainThreadDispatcher> instance;
};

} // namespace handoff
