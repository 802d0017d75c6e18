#pragma once

#include "platform/core/Input.h"
#include "platform/window/PauseState.h"

#include <functional>

namespace engine {

// Drains SDL's event queue once a frame: presses become this frame's input, window events
// feed the pause state, Escape or closing the window asks to quit. It is also the world's
// input source, handing over what it gathered when the frame starts.
class SdlEventPump final : public InputSource {
public:
    // Sees every SDL event first (the debug overlay); returning true keeps it from the game.
    using EventHook = std::function<bool(const void* sdlEvent)>;

    explicit SdlEventPump(void* sdlWindow);
    void SetEventHook(EventHook hook) { eventHook = std::move(hook); }

    // Handles every queued event; with `block` waits for at least one first (used while
    // paused, so that a paused game does not spin).
    void Pump(bool block);
    bool QuitRequested() const { return quit; }
    PauseState& Pause() { return pause; }

    void Poll(int frame, InputFrame& frameInput) override;

private:
    void Handle(const void* event);

    void* window;
    EventHook eventHook;
    InputFrame gathered;
    PauseState pause;
    bool quit = false;
};

} // namespace engine
