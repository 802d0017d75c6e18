#pragma once

#include <string>

namespace engine {

// The browser's persistent save folder (see BrowserStorage.js, which mounts and reads it
// before main() starts).
class BrowserStorage {
public:
    static constexpr const char* SaveFolder = "/save";
    // Why the saved files could not be read from the browser's storage at start, or empty.
    static std::string StartupProblem();
};

} // namespace engine
