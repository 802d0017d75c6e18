#include "platform/window/FramePacer.h"

#include <thread>

namespace engine {

double FramePacer::EndFrame(int targetFps) {
    if (targetFps > 0) {
        auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFps));
        auto due = last + frame;
        // Sleep most of the wait, then yield for the last fraction: sleeps overshoot by up to
        // a millisecond on desktop kernels.
        auto now = Clock::now();
        if (due - now > std::chrono::milliseconds(2)) std::this_thread::sleep_until(due - std::chrono::milliseconds(1));
        while (Clock::now() < due) std::this_thread::yield();
    }
    auto now = Clock::now();
    double delta = std::chrono::duration<double>(now - last).count();
    last = now;
    return delta;
}

} // namespace engine
