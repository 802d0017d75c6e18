#pragma once

#include "platform/audio/SoundClip.h"

#include <array>
#include <string_view>

namespace engine {

// The game's sound effects, synthesised in code at start-up (no files: a few hundred
// milliseconds of tones, sweeps and filtered noise each), found by name.
//
// Names: "RunStart" (the whistle of the first tap), "Throw", "Catch", "Coin", "Intercept" (a
// defender takes the ball), "Goal", "Victory", "Defeat", "Button".
class SoundBank {
public:
    static constexpr int kClipCount = 9;

    // Synthesises every clip (a few milliseconds of work); the same clips on every run.
    SoundBank();
    // The clip with this name, or nullptr.
    const SoundClip* Find(std::string_view name) const;
    const std::array<SoundClip, kClipCount>& Clips() const { return clips; }

private:
    std::array<SoundClip, kClipCount> clips;
};

} // namespace engine
