#include "app/WindowedMode.h"

#include "app/AnalyticsWiring.h"
#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "platform/core/World.h"
#include "platform/render/DebugOverlay.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlEventPump.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/WindowedRunner.h"

#include <iostream>
#include <memory>
#include <stdexcept>

namespace handoff {

int RunWindowedMode(const CommandLine& options) {
    // The window comes first and goes last: the world's renderer frees its GL objects while
    // the context still exists.
    std::unique_ptr<engine::SdlWindow> window;
    try {
        window = std::make_unique<engine::SdlWindow>(engine::SdlWindow::Settings{});
    } catch (const std::exception& e) {
        std::cerr << "handoff: " << e.what() << "\n";
        return 1;
    }
    GameApp app(options);
    std::string error;
    if (!app.Start(error, false)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    engine::World& world = app.World();
    engine::SdlEventPump events(window->NativeHandle());
    world.SetInputSource(&events);
    engine::Renderer& renderer = world.Service<engine::Renderer>();
    renderer.SetOutputSize(window->DrawableWidth(), window->DrawableHeight());
    engine::DebugOverlay overlay(*window, world);
    events.SetEventHook([&overlay](const void* event) { return overlay.HandleEvent(event); });

    engine::WindowedRunner runner(world, *window, events);
    runner.SetPauseHook([] { CommitAnalytics(); });
    runner.Run([&] {
        overlay.Draw();
        // A resized window is drawn at its new size from the next frame on.
        renderer.SetOutputSize(window->DrawableWidth(), window->DrawableHeight());
    });
    events.SetEventHook({});
    return 0;
}

} // namespace handoff
