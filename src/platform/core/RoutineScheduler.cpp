/*
 * Runs each routine up to its next wait and resumes it in a later pass once that wait is over.
 * Start runs the first step at once; after that SetClocks supplies the time and frame, and
 * ResumeTimed and ResumeEndOfFrame walk the list. Finished routines stay listed until Compact runs
 * at the end of a pass, which keeps the indices of the running loop valid.
 */
#include "platform/core/RoutineScheduler.h"

#include "platform/Log.h"
#include "platform/core/Component.h"

#include <algorithm>

namespace engine {

RoutineScheduler::~RoutineScheduler() {
    for (auto& state : routines)
        if (state->handle) state->handle.destroy();
}

RoutineHandle RoutineScheduler::Start(Component& host, Routine routine) {
    auto state = std::make_shared<RoutineState>();
    state->handle = routine.Release();
    state->hostLife = host.Life();
    // Copied, so an exception can still be logged by name if the step destroys its host.
    state->hostName = host.HasOwner() ? host.GetGameObject().Name() : std::string(host.TypeName());
    routines.push_back(state);
    // The first step runs inside the call, up to the first wait.
    state->waitSerial = passSerial;
    Resume(*state);
    return RoutineHandle(state);
}

void RoutineScheduler::StopAll(const Component& host) {
    for (auto& state : routines)
        if (state->hostLife == host.Life()) Stop(*state);
}

void RoutineScheduler::Stop(RoutineState& state) {
    if (state.finished) return;
    // A running coroutine must not be destroyed, since that is undefined unless it is suspended.
    // The flag lets Resume finish it after the step.
    state.stopRequested = true;
    // A routine that stops itself is finished when its current step suspends.
    if (!state.running) Finish(state);
}

void RoutineScheduler::Finish(RoutineState& state) {
    if (state.handle) state.handle.destroy();
    state.handle = {};
    state.finished = true;
}

void RoutineScheduler::Resume(RoutineState& state) {
    if (state.finished) return;
    // Finishing without resuming still runs the destructors of the coroutine's locals.
    if (!state.hostLife->alive || state.stopRequested) {
        Finish(state);
        return;
    }
    state.running = true;
    state.handle.resume();
    state.running = false;
    // The promise lives inside the coroutine frame, so it is read before Finish destroys that
    // frame.
    Routine::promise_type& promise = state.handle.promise();
    if (promise.error) {
        std::exception_ptr error = promise.error;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            // An exception ends only this routine; the pass goes on with the others.
            Log::Write("Exception in a routine on '" + state.hostName + "': " + e.what());
        } catch (...) {
            Log::Write("Exception in a routine on '" + state.hostName + "'");
        }
        Finish(state);
        return;
    }
    if (state.handle.done() || state.stopRequested) {
        Finish(state);
        return;
    }
    state.waitSerial = passSerial;
    state.waitFrame = frameNow;
    // Counted from the clock last set: at game time 10.0 a wait of 0.5 wakes in the first timed
    // pass at 10.5 or later.
    if (promise.waitKind == WaitKind::GameTime) state.wakeAt = gameNow + promise.waitSeconds;
    if (promise.waitKind == WaitKind::RealTime) state.wakeAt = realNow + promise.waitSeconds;
}

void RoutineScheduler::ResumeTimed() {
    const double gameTime = gameNow, realTime = realNow;
    uint64_t serial = ++passSerial;
    // Routines started during this pass are appended and not visited: index loop over the
    // count at the start.
    size_t count = routines.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineState& state = *routines[i];
        if (state.finished) continue;
        if (!state.hostLife->alive) {
            Finish(state);
            continue;
        }
        // The frame must have advanced through SetClocks: a wait begun in frame 7 is skipped while
        // the frame is 7 and can end from frame 8 on, even a wait of zero seconds.
        if (state.waitSerial >= serial || state.waitFrame >= frameNow) continue;
        WaitKind kind = state.handle.promise().waitKind;
        bool due = (kind == WaitKind::NextFrame) || (kind == WaitKind::GameTime && gameTime >= state.wakeAt) ||
                   (kind == WaitKind::RealTime && realTime >= state.wakeAt);
        if (due) Resume(state);
    }
    Compact();
}

void RoutineScheduler::ResumeEndOfFrame() {
    uint64_t serial = ++passSerial;
    size_t count = routines.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineState& state = *routines[i];
        if (state.finished) continue;
        if (!state.hostLife->alive) {
            Finish(state);
            continue;
        }
        // There is no frame check here, so a wait begun earlier in a frame ends at the end of that
        // same frame. One begun during this pass carries its serial and is left for the next.
        if (state.waitSerial >= serial) continue;
        if (state.handle.promise().waitKind == WaitKind::EndOfFrame) Resume(state);
    }
    Compact();
}

void RoutineScheduler::Compact() {
    routines.erase(std::remove_if(routines.begin(), routines.end(),
                                  [](const std::shared_ptr<RoutineState>& s) { return s->finished; }),
                   routines.end());
}

} // namespace engine
