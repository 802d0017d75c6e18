#pragma once

#include <optional>

namespace handoff {

// Choices made on the command line that the game reads at start-up.
struct LaunchOptions {
    // Play this level number instead of the saved one (headless runs, the bot, screenshots).
    // The saved progress is still written as usual after a win.
    std::optional<int> levelOverride;

    static LaunchOptions& Current();
};

} // namespace handoff
