#include "app/WindowedMode.h"

#include "app/AnalyticsWiring.h"
#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "platform/Log.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/Sound.h"
#include "platform/core/World.h"
#include "platform/haptics/Haptics.h"
#include "platform/haptics/SdlRumble.h"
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

    // Sound and vibration belong to the windowed run only: headless runs open no device.
    engine::Mixer mixer;
    std::unique_ptr<engine::SdlAudioDevice> speaker;
    try {
        speaker = std::make_unique<engine::SdlAudioDevice>(mixer);
        world.Service<engine::Sound>().Attach(&mixer);
    } catch (const std::exception& e) {
        engine::Log::Write(std::string("playing without sound: ") + e.what());
    }
    engine::SdlRumble rumble;
    if (rumble.HasDevice()) world.Service<engine::Haptics>().Attach(&rumble);

    engine::WindowedRunner runner(world, *window, events);
    // Nothing plays while the game is paused; what was playing goes on from where it stood.
    runner.SetPauseHook([&speaker] {
        if (speaker) speaker->SetPaused(true);
        CommitAnalytics();
    });
    runner.SetResumeHook([&speaker] {
        if (speaker) speaker->SetPaused(false);
    });
    runner.Run([&] {
        overlay.Draw();
        // A resized window is drawn at its new size from the next frame on.
        renderer.SetOutputSize(window->DrawableWidth(), window->DrawableHeight());
    });
    events.SetEventHook({});
    world.Service<engine::Sound>().Attach(nullptr);
    world.Service<engine::Haptics>().Attach(nullptr);
    return 0;
}

} // namespace handoff
