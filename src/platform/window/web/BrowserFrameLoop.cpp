#include "platform/window/web/BrowserFrameLoop.h"

#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlEventPump.h"
#include "platform/window/SdlWindow.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>

namespace engine {
namespace {

EM_JS(int, PageHidden, (), { return document.hidden ? 1 : 0; });

// The page learns when the first frame has been drawn (it takes its loading text away then).
EM_JS(void, AnnounceFirstFrame, (), {
    if (Module['onFirstFrame']) Module['onFirstFrame']();
});

constexpr double kSteppedFrame = 1.0 / 60.0;

} // namespace

BrowserFrameLoop::BrowserFrameLoop(World& world, SdlWindow& window, SdlEventPump& events, Settings settings)
    : world(world), window(window), events(events), settings(settings) {}

void BrowserFrameLoop::Start(std::function<void()> afterFrameHook) {
    afterFrame = std::move(afterFrameHook);
    // 0 frames a second: the browser's own repaint rate; false: return to the caller at once.
    emscripten_set_main_loop_arg(&BrowserFrameLoop::FrameCallback, this, 0, false);
}

void BrowserFrameLoop::FrameCallback(void* self) {
    static_cast<BrowserFrameLoop*>(self)->Frame();
}

void BrowserFrameLoop::Frame() {
    ++browserFrames;
    // SDL's window events (focus, visibility) are read here too, but the page decides the pause
    // by its visibility alone: a page that is shown but not focused keeps playing.
    events.Pump(false);
    const bool hidden = PageHidden() != 0;
    if (hidden != paused) {
        paused = hidden;
        Log::Write(paused ? "Page hidden: the game is paused" : "Page shown again: the game goes on");
        lastTime = -1.0;
        const std::function<void()>& hook = paused ? pauseHook : resumeHook;
        if (hook) hook();
    }
    if (paused) return;

    double delta = kSteppedFrame;
    if (settings.steppedClock) {
        if (grantedFrames <= 0) return;
        --grantedFrames;
    } else {
        const double now = emscripten_get_now() / 1000.0;
        // The first frame after start or a pause counts as one ordinary frame.
        delta = lastTime < 0.0 ? kSteppedFrame : now - lastTime;
        lastTime = now;
    }
    // SDL keeps the canvas at the page's size times the device pixel ratio.
    world.Service<Renderer>().SetOutputSize(window.DrawableWidth(), window.DrawableHeight());
    const double started = settings.timeFrames ? emscripten_get_now() : 0.0;
    world.Step(delta);
    if (afterFrame) afterFrame();
    if (settings.timeFrames) {
        glFinish();
        frameMs[static_cast<std::size_t>(timedFrames % static_cast<int>(frameMs.size()))] =
            static_cast<float>(emscripten_get_now() - started);
        ++timedFrames;
    }
    if (!firstFrameAnnounced) {
        firstFrameAnnounced = true;
        AnnounceFirstFrame();
    }
}

double BrowserFrameLoop::MedianFrameMs() const {
    const int n = std::min(timedFrames, static_cast<int>(frameMs.size()));
    if (n == 0) return 0.0;
    std::array<float, 1000> sorted = frameMs;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    return sorted[static_cast<std::size_t>(n / 2)];
}

} // namespace engine
