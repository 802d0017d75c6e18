#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The directory that holds the save store and the log file, created if missing. The first of
// these that is set wins: the command-line override, the HANDOFF_DATA_DIR environment variable,
// $XDG_DATA_HOME/handoff (only an absolute XDG_DATA_HOME counts), ~/.local/share/handoff.
// Returns an absolute path. Throws StoreError when the directory cannot be created.
std::filesystem::path ResolveDataDirectory(const std::string& commandLineOverride);

} // namespace engine
