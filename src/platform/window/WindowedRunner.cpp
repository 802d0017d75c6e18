/*
 * Runs the loop in a fixed order: drain events, sit out a pause, check for quit, then pace, step
 * and swap one frame.
 */
#include "platform/window/WindowedRunner.h"

#include "platform/core/World.h"
#include "platform/window/FramePacer.h"
#include "platform/window/SdlEventPump.h"
#include "platform/window/SdlWindow.h"

namespace engine {

WindowedRunner::WindowedRunner(World& world, SdlWindow& window, SdlEventPump& events)
    : world(world), window(window), events(events) {}

int WindowedRunner::Run(const std::function<void()>& afterFrame) {
    FramePacer pacer;
    int frames = 0;
    while (true) {
        events.Pump(false);
        // Quit is tested along with the pause, so closing an unfocused window ends the loop
        // instead of blocking.
        if (events.Pause().IsPaused() && !events.QuitRequested()) {
            if (onPause) onPause();
            while (events.Pause().IsPaused() && !events.QuitRequested()) events.Pump(true);
            if (onResume) onResume();
        }
        if (events.QuitRequested()) break;
        // Also catches a pause that began and ended within one Pump call, which never enters the
        // block above.
        if (events.Pause().TakeResumed()) pacer.Reset();
        double delta = pacer.EndFrame(world.TargetFrameRate() > 0 ? world.TargetFrameRate() : 60);
        world.Step(delta);
        if (afterFrame) afterFrame();
        window.Swap();
        ++frames;
    }
    return frames;
}

} // namespace engine
