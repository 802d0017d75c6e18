#pragma once

#include <chrono>

namespace engine {

// Paces the windowed loop to a target frame rate by sleeping out the rest of each frame.
// With no target (<= 0) it does not wait. The clock can be replaced in tests.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // The delta of the frame that ends now, in seconds; waits first so that frames are at
    // least 1/targetFps apart.
    double EndFrame(int targetFps);
    // Forget the time spent paused, so that the next frame is not one huge step.
    void Reset() { last = Clock::now(); }

private:
    Clock::time_point last = Clock::now();
};

} // namespace engine
