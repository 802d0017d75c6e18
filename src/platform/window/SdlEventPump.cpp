/*
 * Turns SDL's event queue into one pending input frame, the pause flags and a quit flag. Pump
 * passes each event to Handle, where the hook may claim it before it changes anything. Presses add
 * up over however many Pump calls come before Poll, which merges them into the caller's frame and
 * clears them. The quit flag is different: once raised it stays set.
 */
#include "platform/window/SdlEventPump.h"

#include <SDL2/SDL.h>

namespace engine {
namespace {

// SDL reports window points from the top-left; the game reads pixels from the bottom-left.
glm::vec2 ToPixels(SDL_Window* window, float x, float y) {
    int w = 1, h = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // The scale is worked out for each axis, and a zero window size divides by 1 instead. A
    // 540x960 window with a 1080x1920 drawable gives 2, so the point (100, 200) becomes (200,
    // 1520).
    float sx = static_cast<float>(dw) / static_cast<float>(w > 0 ? w : 1);
    float sy = static_cast<float>(dh) / static_cast<float>(h > 0 ? h : 1);
    return {x * sx, static_cast<float>(dh) - y * sy};
}

} // namespace

SdlEventPump::SdlEventPump(void* sdlWindow) : window(sdlWindow) {}

void SdlEventPump::Pump(bool block) {
    SDL_Event event;
    // SDL_WaitEvent has already taken this event off the queue, so it must be handled here; the
    // loop below then drains the rest without waiting.
    if (block && SDL_WaitEvent(&event)) Handle(&event);
    while (SDL_PollEvent(&event)) Handle(&event);
}

void SdlEventPump::Handle(const void* raw) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    // This covers quit and focus events too: if the hook claims one, neither the quit flag nor the
    // pause state learns of it.
    if (eventHook && eventHook(raw)) return;
    auto* sdlWindow = static_cast<SDL_Window*>(window);
    switch (event.type) {
    case SDL_QUIT: quit = true; break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: pause.OnWindowEvent(PauseState::WindowEvent::FocusLost); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: pause.OnWindowEvent(PauseState::WindowEvent::FocusGained); break;
        case SDL_WINDOWEVENT_MINIMIZED: pause.OnWindowEvent(PauseState::WindowEvent::Minimized); break;
        case SDL_WINDOWEVENT_RESTORED: pause.OnWindowEvent(PauseState::WindowEvent::Restored); break;
        case SDL_WINDOWEVENT_HIDDEN: pause.OnWindowEvent(PauseState::WindowEvent::Hidden); break;
        case SDL_WINDOWEVENT_SHOWN: pause.OnWindowEvent(PauseState::WindowEvent::Shown); break;
        case SDL_WINDOWEVENT_CLOSE: quit = true; break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL makes from touches carry SDL_TOUCH_MOUSEID; SDL_FINGERDOWN already
        // covers those taps.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
            gathered.pointerPressed = true;
            gathered.pointerPosition = ToPixels(sdlWindow, static_cast<float>(event.button.x),
                                                static_cast<float>(event.button.y));
        }
        break;
    case SDL_FINGERDOWN:
        // Only the first finger of a gesture is the game's tap.
        if (SDL_GetNumTouchFingers(event.tfinger.touchId) <= 1) {
            int w = 1, h = 1;
            SDL_GetWindowSize(sdlWindow, &w, &h);
            gathered.touchPressed = true;
            // Finger coordinates run from 0 to 1 across the window, so they become window points
            // first: 0.5 in a 540 wide window is 270.
            gathered.pointerPosition = ToPixels(sdlWindow, event.tfinger.x * static_cast<float>(w),
                                                event.tfinger.y * static_cast<float>(h));
        }
        break;
    case SDL_KEYDOWN:
        // A held key sends repeated key-down events, which are not new presses.
        if (event.key.repeat) break;
        switch (event.key.keysym.sym) {
        case SDLK_SPACE: gathered.keyPressed[static_cast<int>(Key::Space)] = true; break;
        case SDLK_ESCAPE: quit = true; break;
        case SDLK_TAB: gathered.keyPressed[static_cast<int>(Key::Tab)] = true; break;
        case SDLK_F1: gathered.keyPressed[static_cast<int>(Key::F1)] = true; break;
        case SDLK_F2: gathered.keyPressed[static_cast<int>(Key::F2)] = true; break;
        case SDLK_F3: gathered.keyPressed[static_cast<int>(Key::F3)] = true; break;
        default: break;
        }
        break;
    default: break;
    }
}

void SdlEventPump::Poll(int, InputFrame& frameInput) {
    // Merged with OR, so presses already in the caller's frame survive.
    frameInput.pointerPressed |= gathered.pointerPressed;
    frameInput.touchPressed |= gathered.touchPressed;
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) frameInput.keyPressed[i] |= gathered.keyPressed[i];
    if (gathered.pointerPressed || gathered.touchPressed) frameInput.pointerPosition = gathered.pointerPosition;
    frameInput.quitRequested = quit;
    gathered.Clear();
}

} // namespace engine
