// The windowed loop with the renderer drawing into a real window: the picture reaches the
// window, a focus loss halts the world until focus returns, a quit request ends the loop.
#include "platform/core/World.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlEventPump.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/WindowedRunner.h"
#include "render/support/TestCourse.h"
#include "render/support/VirtualDisplay.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace render_testing;

namespace {

void PushWindowEvent(SDL_Window* window, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

TEST(WindowedLoopTests, ThePictureReachesTheWindowAndAFocusLossHaltsTheWorld) {
    if (!VirtualDisplay::Ensure()) GTEST_SKIP() << VirtualDisplay::Reason();
    engine::SdlWindow::Settings settings;
    settings.width = 180;
    settings.height = 320;
    settings.hidden = true; // no window manager events of its own; the test sends them
    engine::SdlWindow window(settings);
    auto* sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    auto world = std::make_unique<engine::World>();
    engine::SdlEventPump events(window.NativeHandle());
    world->SetInputSource(&events);
    engine::Renderer& renderer = world->Service<engine::Renderer>();
    renderer.SetOutputSize(window.DrawableWidth(), window.DrawableHeight());
    TestCourse::Build(true);

    int frameAtFocusLoss = -1, frameAtFocusReturn = -1;
    events.SetEventHook([&](const void* raw) {
        const auto* e = static_cast<const SDL_Event*>(raw);
        if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            frameAtFocusLoss = world->FrameCount();
        if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            frameAtFocusReturn = world->FrameCount();
        return false;
    });
    std::vector<std::uint8_t> shown;
    bool drewInWindow = false;
    std::thread focusReturns;
    engine::WindowedRunner runner(*world, window, events);
    // The game commits its analytics queue here, since a paused phone game may be ended unseen.
    int pauseHooks = 0, frameAtPauseHook = -1;
    runner.SetPauseHook([&] {
        ++pauseHooks;
        frameAtPauseHook = world->FrameCount();
    });
    const int frames = runner.Run([&] {
        if (world->FrameCount() == 5) {
            shown = renderer.ReadScreenPixels();
            drewInWindow = renderer.LastFrame().drewInWindow;
            PushWindowEvent(sdlWindow, SDL_WINDOWEVENT_FOCUS_LOST);
            // The loop blocks on the event queue while paused; a moment later focus returns.
            // Without the pause, frames would run in that moment.
            focusReturns = std::thread([sdlWindow] {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                PushWindowEvent(sdlWindow, SDL_WINDOWEVENT_FOCUS_GAINED);
            });
        }
        if (world->FrameCount() == 12) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    focusReturns.join();
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(frameAtFocusLoss, 5);
    EXPECT_EQ(frameAtFocusReturn, 5) << "no frame ran while the window had no focus";
    EXPECT_EQ(pauseHooks, 1) << "the pause hook runs once per pause";
    EXPECT_EQ(frameAtPauseHook, 5);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(drewInWindow) << "with no effect on, the scene is drawn straight into the window";
    // The window holds the scene (sky, course, figures, HUD), not a cleared colour.
    std::set<std::uint32_t> colours;
    for (size_t i = 0; i + 3 < shown.size(); i += 4)
        colours.insert(std::uint32_t(shown[i]) << 16 | std::uint32_t(shown[i + 1]) << 8 | shown[i + 2]);
    EXPECT_GT(colours.size(), 200u);
    events.SetEventHook({});
    world.reset();
}

} // namespace
