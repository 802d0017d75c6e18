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
    // Runs once each time the game pauses, before the loop blocks: a phone may end a paused
    // game without warning, so what must not be lost is written here.
    void SetPauseHook(std::function<void()> hook) { onPause = std::move(hook); }
    // Runs once each time the game goes on after a pause (the audio device resumes here).
    void SetResumeHook(std::function<void()> hook) { onResume = std::move(hook); }

private:
    World& world;
    SdlWindow& window;
    SdlEventPump& events;
    std::function<void()> onPause;
    std::function<void()> onResume;
};

} // namespace engine
