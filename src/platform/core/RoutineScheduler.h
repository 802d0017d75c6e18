#pragma once

#include "platform/core/Object.h"
#include "platform/core/Routine.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;

struct RoutineState {
    Routine::Handle handle;
    std::shared_ptr<Liveness> hostLife;
    std::string hostName;
    uint64_t waitSerial = 0; // the pass serial at which the current wait began
    double wakeAt = 0.0;     // for timed waits, in the clock of the wait
    int waitFrame = 0;       // the frame in which the current wait began
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
};

// Owns the routines of one world and resumes them at the right points of the frame.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    RoutineHandle Start(Component& host, Routine routine);
    // The clocks that timed waits started now count from.
    void SetClocks(double gameTime, double realTime, int frame) {
        gameNow = gameTime;
        realNow = realTime;
        frameNow = frame;
    }
    void StopAll(const Component& host);
    // Resumes routines waiting for the next frame or for a time that has come.
    // A wait never ends in the frame it began in.
    void ResumeTimed();
    void ResumeEndOfFrame();
    void Stop(RoutineState& state);
    size_t Count() const { return routines.size(); }

private:
    void Resume(RoutineState& state);
    void Finish(RoutineState& state);
    void Compact();

    std::vector<std::shared_ptr<RoutineState>> routines;
    uint64_t passSerial = 1;
    double gameNow = 0.0;
    double realNow = 0.0;
    int frameNow = 0;
};

} // namespace engine
