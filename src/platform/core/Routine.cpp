/*
 * Connects a coroutine's co_await to the scheduler: each await_transform records the kind of wait
 * in the promise and suspends, and the scheduler reads that record to decide when to resume. A
 * Routine owns its coroutine frame until Release hands it over.
 */
#include "platform/core/Routine.h"

#include "platform/core/RoutineScheduler.h"
#include "platform/core/World.h"

namespace engine {

std::suspend_always Routine::promise_type::await_transform(WaitForNextFrame) {
    waitKind = WaitKind::NextFrame;
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitForSeconds wait) {
    waitKind = WaitKind::GameTime;
    waitSeconds = wait.seconds;
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitForSecondsRealtime wait) {
    waitKind = WaitKind::RealTime;
    waitSeconds = wait.seconds;
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitForEndOfFrame) {
    waitKind = WaitKind::EndOfFrame;
    return {};
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        // The frame held so far has no other owner, so it is destroyed before the handle is
        // overwritten.
        if (handle) handle.destroy();
        handle = other.handle;
        other.handle = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle) handle.destroy();
}

void RoutineHandle::Stop() {
    if (auto s = state.lock()) {
        if (!s->finished && World::HasCurrent()) World::Current().Routines().Stop(*s);
    }
}

bool RoutineHandle::IsRunning() const {
    auto s = state.lock();
    // Turns false as soon as a stop is requested or the host dies, even if the scheduler has yet
    // to destroy the coroutine.
    return s && !s->finished && !s->stopRequested && s->hostLife && s->hostLife->alive;
}

} // namespace engine
