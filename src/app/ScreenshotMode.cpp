/*
 * Renders one chosen frame of the game into a PNG file. A small hidden window supplies the
 * graphics context, and the app then starts on a save folder of its own unless a data folder was
 * named. The world is stepped from frame 1 with drawing switched off, button presses are fed in as
 * pointer input just before their frame, and drawing is switched on for the last step alone. The
 * pixels are then read back and written out.
 */
#include "app/ScreenshotMode.h"

#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/render/ImageFile.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "platform/window/SdlWindow.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace handoff {

namespace {

// A variable that is set but empty counts as no display.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// A folder for the run's save store, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        // mkdtemp replaces the six X's in place, so it needs a writable string and not a literal.
        // If it fails, `path` stays empty, which the caller tests.
        std::string pattern = (std::filesystem::temp_directory_path() / "handoff-shot-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path = made;
    }
    ~ScratchDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

} // namespace

int RunScreenshotMode(const CommandLine& options) {
    // Without a display SDL draws through EGL into memory; the picture is read back either way.
    if (!HasDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Declared ahead of the app so that it is destroyed after it, and the window outlives the
    // world and its renderer.
    std::unique_ptr<engine::SdlWindow> window;
    try {
        engine::SdlWindow::Settings settings;
        // The window's size does not set the picture's size, which comes from SetOutputSize
        // further down.
        settings.width = 64;
        settings.height = 64;
        settings.hidden = true;
        window = std::make_unique<engine::SdlWindow>(settings);
    } catch (const std::exception& e) {
        std::cerr << "handoff: " << e.what() << "\n";
        return 1;
    }

    CommandLine run = options;
    // Destroyed after the app, as locals go in reverse order: the store is closed before its
    // folder is removed.
    ScratchDirectory scratch;
    const char* envDir = std::getenv("HANDOFF_DATA_DIR");
    // The temporary folder is used only if neither --data-dir nor a non-empty HANDOFF_DATA_DIR
    // names one; otherwise the run plays from that folder's saved progress.
    if (run.dataDir.empty() && !(envDir && *envDir)) {
        if (scratch.Path().empty()) {
            std::cerr << "handoff: cannot make a temporary folder for the screenshot's save store\n";
            return 1;
        }
        run.dataDir = scratch.Path().string();
    }
    GameApp app(run);
    std::string error;
    if (!app.Start(error, true)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    engine::World& world = app.World();
    engine::Renderer& renderer = world.Service<engine::Renderer>();
    renderer.SetOffscreen(true);
    // A still may take its time: smooth edges even when drawn in software.
    renderer.Settings().multisampleInSoftware = true;
    renderer.Settings().drawUi = run.hud;
    renderer.SetOutputSize(run.width, run.height);
    // Only the asked-for frame is drawn; the frames before it play undrawn.
    renderer.SetEnabled(false);
    const int frame = run.frame.value_or(1);
    // Frames count from 1: with --frame 3 the world steps three times and only the third step is
    // drawn.
    for (int f = 1; f <= frame; ++f) {
        if (f == frame) renderer.SetEnabled(true);
        // A press is a tap at the button's centre, hit-tested like a player's.
        for (const CommandLine::Press& press : run.presses) {
            if (press.frame != f) continue;
            // Looked up just before the step, so the button must exist once the frame before has
            // run. A missing one is logged and skipped, and the picture is still taken.
            engine::Button* button = world.Service<engine::UiSystem>().FindButton(press.button);
            const engine::RectTransform* rect = button ? button->GetComponent<engine::RectTransform>() : nullptr;
            if (!rect) {
                engine::Log::Write("Screenshot: no button '" + press.button + "' to press at frame " + std::to_string(f));
                continue;
            }
            world.PendingInput().pointerPressed = true;
            // There is one pending pointer, so of two presses at the same frame the later one in
            // the list sets the position.
            world.PendingInput().pointerPosition = rect->ScreenRect().Center();
        }
        world.Step(1.0 / 60.0);
    }
    const std::vector<std::uint8_t> pixels = renderer.ReadPixels();
    if (!renderer.LastFrame().drewScene)
        engine::Log::Write("Screenshot: no camera was active at frame " + std::to_string(frame) +
                           "; only the UI is drawn");
    // Uses the renderer's own output size, so the dimensions go with the pixels that were read
    // from it.
    if (!engine::WritePng(run.screenshotFile, renderer.OutputWidth(), renderer.OutputHeight(), pixels,
                          &error)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace handoff
