#pragma once

#include "app/CommandLine.h"
#include "platform/core/Input.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace engine {
class KeyValueStore;
class World;
} // namespace engine

namespace handoff {

// One run of the game: the data directory, the log file, the save store, the "config" check
// and the world with the first scene. Used by main() for every mode that plays.
class GameApp {
public:
    explicit GameApp(CommandLine options);
    ~GameApp();

    // Opens everything the game needs. On failure returns false and `error` says what and
    // where (the file, the field); nothing has been written to the store.
    bool Start(std::string& error, bool deterministic);
    engine::World& World() { return *world; }
    engine::ScriptedInput& Taps() { return taps; }
    const std::filesystem::path& DataDirectory() const { return dataDir; }

private:
    CommandLine options;
    std::filesystem::path dataDir;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<engine::World> world;
    engine::ScriptedInput taps;
};

} // namespace handoff
