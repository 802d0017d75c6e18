#include "foundation/Initializer.h"

#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"

#include <utility>

// The host is made only by Init: nothing places it in a scene file, so the type is not
// registered under its name.

namespace handoff {
namespace {

using engine::Routine;

// Routines take their inputs by value: they live in the coroutine frame for the whole run.
//
// Timed waits are measured here, from the clock as it reads at the moment the wait begins,
// and checked in each frame's routine pass. The engine's own timed wait counts from the
// clock of its last routine pass instead, which during a frame's updates is the previous
// frame, so a call made there would fire a frame early. A wait ends in a later frame than
// it began, so a zero delay repeats once per frame rather than twice in the first one.

enum class Clock { Game, Real };

double Now(Clock clock) {
    return clock == Clock::Game ? engine::Time::GameTime() : engine::Time::RealTime();
}

struct Deadline {
    Clock clock;
    double due;
    int startFrame;

    static Deadline After(float seconds, Clock clock) {
        return {clock, Now(clock) + seconds, engine::Time::FrameCount()};
    }
    bool Passed() const { return engine::Time::FrameCount() > startFrame && Now(clock) >= due; }
};

Routine AfterTime(Initializer::Action action, float seconds, Clock clock) {
    for (const Deadline wait = Deadline::After(seconds, clock); !wait.Passed();)
        co_await engine::WaitForNextFrame{};
    Utils::SafeInvoke(action);
}

Routine AfterFrames(Initializer::Action action, int framesCount) {
    int remaining = framesCount;
    while (remaining > 0) {
        co_await engine::WaitForEndOfFrame{};
        --remaining;
    }
    Utils::SafeInvoke(action);
}

Routine UntilConditionEvery(Initializer::Predicate cond, Initializer::Action cb, float delay) {
    while (!cond()) {
        for (const Deadline wait = Deadline::After(delay, Clock::Game); !wait.Passed();)
            co_await engine::WaitForNextFrame{};
    }
    Utils::SafeInvoke(cb);
}

Routine UntilConditionAtFrameEnds(Initializer::Predicate cond, Initializer::Action cb) {
    while (!cond())
        co_await engine::WaitForEndOfFrame{};
    Utils::SafeInvoke(cb);
}

Routine AtEveryFrameEnd(Initializer::Action cb) {
    while (true) {
        co_await engine::WaitForEndOfFrame{};
        Utils::SafeInvoke(cb);
    }
}

Routine Every(Initializer::Action cb, float delay, bool withStartDelay) {
    for (bool runNow = !withStartDelay;; runNow = true) {
        if (runNow) Utils::SafeInvoke(cb);
        for (const Deadline wait = Deadline::After(delay, Clock::Game); !wait.Passed();)
            co_await engine::WaitForNextFrame{};
    }
}

} // namespace

Initializer::AsyncInvoking::AsyncInvoking(Action interrupting) : interrupting(std::move(interrupting)) {}

void Initializer::AsyncInvoking::Interrupt() const {
    Utils::SafeInvoke(interrupting);
}

void Initializer::Init() {
    engine::GameObject& host = engine::GameObject::Create("Initializer");
    instance = host.AddComponent<Initializer>();
}

Initializer::AsyncInvoking Initializer::Start(Routine routine) {
    if (!instance) Init();
    engine::RoutineHandle handle = instance->StartRoutine(std::move(routine));
    // The handle knows its own routine, so an interrupt stops exactly that one, and one
    // whose host is gone (or that has ended) is left alone.
    return AsyncInvoking([handle]() mutable { handle.Stop(); });
}

Initializer::AsyncInvoking Initializer::InvokeAfterTime(Action action, float seconds) {
    return Start(AfterTime(std::move(action), seconds, Clock::Game));
}

Initializer::AsyncInvoking Initializer::InvokeAfterRealTime(Action action, float seconds) {
    return Start(AfterTime(std::move(action), seconds, Clock::Real));
}

void Initializer::InvokeAfterFrames(Action action, int framesCount) {
    Start(AfterFrames(std::move(action), framesCount));
}

Initializer::AsyncInvoking Initializer::WaitForCondition(Predicate cond, Action cb, float delay) {
    return Start(UntilConditionEvery(std::move(cond), std::move(cb), delay));
}

void Initializer::WaitForCondition(Predicate cond, Action cb) {
    Start(UntilConditionAtFrameEnds(std::move(cond), std::move(cb)));
}

Initializer::AsyncInvoking Initializer::Repeat(Action cb) {
    return Start(AtEveryFrameEnd(std::move(cb)));
}

Initializer::AsyncInvoking Initializer::Repeat(Action cb, float delay, bool withStartDelay) {
    return Start(Every(std::move(cb), delay, withStartDelay));
}

} // namespace handoff
