#pragma once

#include "platform/core/Math.h"

#include <cstddef>
#include <vector>

namespace engine {

enum class Key { Space, Escape, Tab, F1, F2, F3, Count };

// What the input devices did in one frame.
struct InputFrame {
    bool pointerPressed = false; // primary mouse button went down
    bool touchPressed = false;   // the first touch began
    bool keyPressed[static_cast<int>(Key::Count)] = {};
    glm::vec2 pointerPosition{0.0f}; // pixels, from the bottom-left corner
    bool quitRequested = false;
    void Clear() { *this = InputFrame{}; }
};

// Fills one frame of input: SDL events in a window, a tap script in headless runs.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual void Poll(int frame, InputFrame& frameInput) = 0;
};

// A headless tap script: presses the primary pointer (or Space, or a touch) at given frames.
class ScriptedInput final : public InputSource {
public:
    enum class Kind { Pointer, Touch, Space };
    struct Tap {
        int frame;
        Kind kind = Kind::Pointer;
        glm::vec2 position{0.0f};
    };
    ScriptedInput() = default;
    explicit ScriptedInput(std::vector<int> frames);
    void Add(Tap tap) { taps.push_back(tap); }
    // Taps of earlier frames are let go as frames are polled (frames only move on), so a long
    // scripted session keeps only the taps still to come.
    void Poll(int frame, InputFrame& frameInput) override;
    std::size_t PendingTaps() const { return taps.size(); }

private:
    std::vector<Tap> taps;
};

// What the game reads: pressed-this-frame flags of the current frame.
class Input {
public:
    // The primary pointer or the first touch went down this frame.
    static bool PointerPressedThisFrame();
    static bool TouchPressedThisFrame();
    static bool KeyPressedThisFrame(Key key);
    static glm::vec2 PointerPosition();
    // Any of the primary pointer, the first touch or Space: what the game treats as a tap.
    static bool TapThisFrame();
};

} // namespace engine
