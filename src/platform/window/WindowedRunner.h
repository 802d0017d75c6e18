#pragma once

#include <functional>

namespace engine {

class World;
class SdlWindow;
class SdlEventPump;

// The windowed frame loop: events, one world frame paced to the target frame rate, swap.
// It halts (blocking on the event queue, no busy loop) while the window is minimised,
// hidden or unfocused, and does not count the paused time when it resumes.
class WindowedRunner {
public:
    WindowedRunner(World& world, SdlWindow& window, SdlEventPump& events);
    // Runs until the player quits; `afterFrame` runs after each world frame, before the swap
    // (the debug overlay draws there). Returns the number of frames run.
    int Run(const std::function<void()>& afterFrame = {});

private:
    World& world;
    SdlWindow& window;
    SdlEventPump& events;
};

} // namespace engine
