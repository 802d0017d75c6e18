#pragma once

#include <coroutine>
#include <exception>
#include <memory>

namespace engine {

// What a routine can wait for. `co_await WaitForSeconds{0.5f};` inside a Routine.
struct WaitForNextFrame {};
struct WaitForSeconds {
    float seconds; // game time: stands still at time scale 0
};
struct WaitForSecondsRealtime {
    float seconds;
};
struct WaitForEndOfFrame {};

enum class WaitKind { None, NextFrame, GameTime, RealTime, EndOfFrame };

// A routine: a coroutine that the frame loop resumes when its wait is over. Start it with
// Component::StartRoutine. Write routines as functions taking their inputs by value;
// a coroutine lambda's captures do not live in the coroutine frame.
class Routine {
public:
    struct promise_type {
        WaitKind waitKind = WaitKind::None;
        float waitSeconds = 0.0f;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(WaitForNextFrame);
        std::suspend_always await_transform(WaitForSeconds wait);
        std::suspend_always await_transform(WaitForSecondsRealtime wait);
        std::suspend_always await_transform(WaitForEndOfFrame);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle(other.handle) { other.handle = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Hands the coroutine over to the scheduler.
    Handle Release() {
        Handle h = handle;
        handle = {};
        return h;
    }

private:
    explicit Routine(Handle h) : handle(h) {}
    Handle handle;
};

struct RoutineState;

// Stops one routine. Stopping a routine that has ended does nothing.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> state) : state(std::move(state)) {}
    void Stop();
    bool IsRunning() const;

private:
    std::weak_ptr<RoutineState> state;
};

} // namespace engine
