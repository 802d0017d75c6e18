/*
 * Fills input frames from a tap script and answers input queries from the current world's frame.
 * Poll only sets flags and never clears them, so whatever the caller left in the frame stays set.
 */
#include "platform/core/Input.h"

#include "platform/core/World.h"

#include <vector>

namespace engine {

ScriptedInput::ScriptedInput(std::vector<int> frames) {
    for (int f : frames) taps.push_back(Tap{f});
}

void ScriptedInput::Poll(int frame, InputFrame& frameInput) {
    // Taps of the polled frame itself stay until a later frame is polled, so polling the same
    // frame twice gives the same result.
    std::erase_if(taps, [frame](const Tap& tap) { return tap.frame < frame; });
    for (const Tap& tap : taps) {
        if (tap.frame != frame) continue;
        switch (tap.kind) {
        case Kind::Pointer: frameInput.pointerPressed = true; break;
        case Kind::Touch: frameInput.touchPressed = true; break;
        case Kind::Space: frameInput.keyPressed[static_cast<int>(Key::Space)] = true; break;
        }
        // When several taps share a frame their flags add up, but the last one added decides the
        // position.
        frameInput.pointerPosition = tap.position;
    }
}

bool Input::PointerPressedThisFrame() {
    const InputFrame& in = World::Current().CurrentInput();
    return in.pointerPressed || in.touchPressed;
}

bool Input::TouchPressedThisFrame() { return World::Current().CurrentInput().touchPressed; }

bool Input::KeyPressedThisFrame(Key key) {
    return World::Current().CurrentInput().keyPressed[static_cast<int>(key)];
}

glm::vec2 Input::PointerPosition() { return World::Current().CurrentInput().pointerPosition; }

bool Input::TapThisFrame() { return PointerPressedThisFrame() || KeyPressedThisFrame(Key::Space); }

} // namespace engine
