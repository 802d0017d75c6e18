#pragma once

#include <array>
#include <functional>

namespace engine {

class World;
class SdlWindow;
class SdlEventPump;

// The browser's frame loop: the browser calls Frame() before each repaint (requestAnimationFrame
// through emscripten_set_main_loop), so nothing blocks the page. Each frame drains SDL's events,
// follows the canvas size (viewport and device pixel ratio), steps the world and draws. While
// the page is hidden the world does not step, and the hidden time is not counted on return.
//
// With a stepped clock (tests) the world steps exactly 1/60 s, and only as many frames as were
// granted, so that a test can put a real tap into a chosen frame.
class BrowserFrameLoop {
public:
    struct Settings {
        bool steppedClock = false;
        // Times each frame's step and draw up to glFinish (for measurements; it costs the overlap
        // of the page's work with the GPU's).
        bool timeFrames = false;
    };

    BrowserFrameLoop(World& world, SdlWindow& window, SdlEventPump& events, Settings settings);
    // Hands the loop to the browser; returns at once. `afterFrame` runs after each world frame.
    void Start(std::function<void()> afterFrame);

    // Run when the page is hidden and when it is shown again (sound, analytics commit).
    void SetPauseHook(std::function<void()> hook) { pauseHook = std::move(hook); }
    void SetResumeHook(std::function<void()> hook) { resumeHook = std::move(hook); }

    void GrantFrames(int frames) { grantedFrames += frames; }
    void CancelGrantedFrames() { grantedFrames = 0; }
    bool Paused() const { return paused; }
    // Browser frames seen since Start.
    int BrowserFrames() const { return browserFrames; }
    // With timeFrames: the median time of the last frames (up to 1000), in milliseconds.
    double MedianFrameMs() const;

private:
    static void FrameCallback(void* self);
    void Frame();

    World& world;
    SdlWindow& window;
    SdlEventPump& events;
    Settings settings;
    std::function<void()> afterFrame;
    std::function<void()> pauseHook;
    std::function<void()> resumeHook;
    double lastTime = -1.0;
    int grantedFrames = 0;
    int browserFrames = 0;
    bool paused = false;
    bool firstFrameAnnounced = false;
    std::array<float, 1000> frameMs{};
    int timedFrames = 0;
};

} // namespace engine
