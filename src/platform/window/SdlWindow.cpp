/*
 * Brings up SDL video, a window and an OpenGL ES context in that order, and takes them down in
 * reverse. The constructor undoes its own earlier steps when a later one fails, because the
 * destructor does not run for an object whose constructor threw. The remaining methods pass
 * straight on to SDL with the handles kept in Impl.
 */
#include "platform/window/SdlWindow.h"

#include <SDL2/SDL.h>

#include <stdexcept>

namespace engine {

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

SdlWindow::SdlWindow(const Settings& settings) : impl(std::make_unique<Impl>()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // Touches arrive as touch events; SDL's synthetic mouse clicks would count them twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.hidden) flags |= SDL_WINDOW_HIDDEN;
    impl->window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    settings.width, settings.height, flags);
    if (!impl->window) {
        // Copied before the cleanup, whose own SDL calls may replace the error text.
        std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open a window: " + reason);
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) {
        std::string reason = SDL_GetError();
        SDL_DestroyWindow(impl->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot create an OpenGL ES 3.0 context: " + reason);
    }
    // The loop paces itself; vertical sync would add a second, uneven wait.
    SDL_GL_SetSwapInterval(0);
}

SdlWindow::~SdlWindow() {
    // The context goes before the window it was made for. SDL counts subsystem starts, so the last
    // call balances the one in the constructor.
    if (impl->context) SDL_GL_DeleteContext(impl->context);
    if (impl->window) SDL_DestroyWindow(impl->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int SdlWindow::DrawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return w;
}

int SdlWindow::DrawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return h;
}

void SdlWindow::Swap() { SDL_GL_SwapWindow(impl->window); }

// Ownership stays here: the pointer is good only while this object lives.
void* SdlWindow::NativeHandle() const { return impl->window; }

void* SdlWindow::GlContext() const { return impl->context; }

} // namespace engine
