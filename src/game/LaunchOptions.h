#pragma once

#include <optional>

namespace handoff {

// Choices made on the command line that the game reads at start-up.
struct LaunchOptions {
    // Play this level number instead of the saved one (practice runs, headless runs, the bot,
    // screenshots).
    std::optional<int> levelOverride;
    // Whether a won level saves the next level number and the coin total. Off in a practice
    // run, which plays on from level to level without touching the player's saved progress.
    bool saveProgress = true;

    static LaunchOptions& Current();
};

} // namespace handoff
