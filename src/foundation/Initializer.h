#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {
class Routine;
}

namespace handoff {

// Runs callbacks later: after game seconds, real seconds or frames, once a condition holds,
// or again and again. A static facade over routines on one host component, which the first
// call makes as an ordinary object named "Initializer" in the current scene. The host does
// not survive scene loads: a single-mode load ends every pending call silently, and the
// next call makes a new host. Main thread only.
//
// Every operation runs its routine's first step inside the call, so some run the callback
// before they return. "The end of the current frame" assumes a call made during the frame's
// updates. Empty callbacks are allowed everywhere: the routine waits as usual and calls
// nothing. An empty condition counts as a failing one. Callbacks and conditions are not
// guarded here: one that throws ends its own routine, and the frame loop's routine guard
// logs it (also when it throws inside the call); other routines go on.
class Initializer final : public engine::Component {
    ENGINE_COMPONENT(Initializer)
public:
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;

    // The handle of one scheduled routine.
    class AsyncInvoking {
    public:
        // A handle that stops nothing.
        AsyncInvoking() = default;
        // `interrupting` stops the routine this handle was made for.
        explicit AsyncInvoking(Action interrupting);

        // Stops the routine: its callback is not called again (a one-shot that has not run
        // yet never runs). Harmless when the routine has ended, also by a scene load that
        // destroyed its host, and when called more than once.
        void Interrupt() const;

    private:
        Action interrupting;
    };

    // Runs `action` once after `seconds` of game time (which stands still at time scale 0).
    static AsyncInvoking InvokeAfterTime(Action action, float seconds);
    // Runs `action` once after `seconds` of real (unscaled) time.
    static AsyncInvoking InvokeAfterRealTime(Action action, float seconds);
    // `framesCount` <= 0: runs `action` inside the call. Otherwise at the framesCount-th end
    // of frame, the end of the current frame counting as the first.
    static void InvokeAfterFrames(Action action, int framesCount);
    // Tests `cond` inside the call, then again after every `delay` seconds of game time
    // while it is false; runs `cb` once, the first time it is true.
    static AsyncInvoking WaitForCondition(Predicate cond, Action cb, float delay);
    // Tests `cond` inside the call, then at every end of frame (the end of the current frame
    // first) while it is false; runs `cb` once, the first time it is true.
    static void WaitForCondition(Predicate cond, Action cb);
    // Runs `cb` at every end of frame, from the end of the current frame on, until interrupted.
    static AsyncInvoking Repeat(Action cb);
    // Runs `cb` every `delay` seconds of game time until interrupted: the first time inside
    // the call, or after the first `delay` when `withStartDelay`.
    static AsyncInvoking Repeat(Action cb, float delay, bool withStartDelay);

    // Makes a new host object named "Initializer" in the current scene and makes it the host
    // of later calls. The scheduling operations call it when there is no live host.
    static void Init();

    // The current host; none before the first scheduling call and once its object is destroyed.
    static engine::Ref<Initializer> Instance() { return instance; }

private:
    static AsyncInvoking Start(engine::Routine routine);

    inline static engine::Ref<Initializer> instance;
};

} // namespace handoff
