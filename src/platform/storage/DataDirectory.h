#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The directory that holds the save store and the analytics outbox, created if missing. The
// first of these that is set wins: the command-line override, the HANDOFF_DATA_DIR environment
// variable, $XDG_DATA_HOME/handoff (only an absolute XDG_DATA_HOME counts),
// ~/.local/share/handoff. Returns an absolute path. Throws StoreError when the directory cannot
// be created.
std::filesystem::path ResolveDataDirectory(const std::string& commandLineOverride);

// Where each of the player's files lives.
struct UserFolders {
    std::filesystem::path data;   // the save store and the analytics outbox (created)
    std::filesystem::path state;  // the log: $XDG_STATE_HOME/handoff, else ~/.local/state/handoff
    std::filesystem::path config; // analytics.json: $XDG_CONFIG_HOME/handoff, else ~/.config/handoff
};

// The data folder as ResolveDataDirectory finds it, and the state and config folders beside it.
// An overridden data folder (command line or HANDOFF_DATA_DIR) holds all three, so that a run
// given its own folder keeps everything there and reads nobody else's settings. Only the data
// folder is created here; the others are made or read when a file in them is.
UserFolders ResolveUserFolders(const std::string& commandLineOverride);

} // namespace engine
