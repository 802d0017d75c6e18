#pragma once

#include <memory>
#include <string>

namespace engine {

// The game's window with an OpenGL ES 3.0 context (SDL2). Portrait by default, resizable,
// high-DPI aware. One per process.
class SdlWindow {
public:
    struct Settings {
        std::string title = "Handoff";
        int width = 540;
        int height = 960;
        bool hidden = false; // for off-screen rendering (screenshots, tests)
    };

    // Throws std::runtime_error with SDL's reason when no window or context can be made.
    explicit SdlWindow(const Settings& settings);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The drawable size in pixels (larger than the window size on high-DPI screens).
    int DrawableWidth() const;
    int DrawableHeight() const;
    void Swap();
    // SDL's handle, for the input source and the debug overlay (an SDL_Window*).
    void* NativeHandle() const;
    void* GlContext() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
