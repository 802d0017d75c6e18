#pragma once

#include "app/CommandLine.h"
#include "platform/core/Input.h"
#include "platform/storage/DataDirectory.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace engine {
class KeyValueStore;
class World;
} // namespace engine

namespace handoff {

// One run of the game: the player's folders, the log file, the save store, the "config" check
// and the world with the first scene. Used by main() for every mode that plays.
class GameApp {
public:
    explicit GameApp(CommandLine options);
    ~GameApp();

    // Opens everything the game needs. On failure returns false and `error` says what and
    // where (the file, the field); nothing has been written to the store.
    // `drawsNothing`: no frame is ever drawn, so animators write only the poses something reads.
    bool Start(std::string& error, bool deterministic, bool drawsNothing = false);
    engine::World& World() { return *world; }
    engine::ScriptedInput& Taps() { return taps; }
    const std::filesystem::path& DataDirectory() const { return folders.data; }
    // The log file of this run, empty when it could not be opened (the log then goes to
    // stderr only).
    const std::filesystem::path& LogFile() const { return logFile; }

    // Commits what the analytics queue holds and closes the outbox, closes the save store and the
    // log file: from then on everything the run wrote is on disk and nothing of it writes any
    // more, so the process may end without its teardown (see ExitWithoutTeardown). The world must
    // not be stepped again; destroying the app afterwards is still safe.
    void CloseFiles();

private:
    // The log file in the state folder, made if missing.
    void OpenLogFile();

    CommandLine options;
    engine::UserFolders folders;
    std::filesystem::path logFile;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<engine::World> world;
    engine::ScriptedInput taps;
};

} // namespace handoff
