/*
 * Works out where the program keeps its files. A command-line path comes first, then
 * HANDOFF_DATA_DIR, then the XDG variable, then a folder under the home directory. The data
 * directory is created and checked here, while the state and config paths are merely computed.
 * Failures surface as StoreError.
 */
#include "platform/storage/DataDirectory.h"

#include "platform/storage/StoreError.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace engine {
namespace {

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::filesystem::path HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    // Services and some test runners start without HOME; the password database still knows.
    std::vector<char> buffer(16'384);
    // The entry's strings point into buffer, so pw_dir must be copied into the returned path
    // before buffer goes.
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    throw StoreError("no home directory: set HOME, XDG_DATA_HOME or HANDOFF_DATA_DIR, or pass --data-dir");
}

// An empty path means no override.
std::filesystem::path Override(const std::string& commandLineOverride) {
    if (!commandLineOverride.empty()) return commandLineOverride;
    return Environment("HANDOFF_DATA_DIR");
}

// $<variable>/handoff when the variable holds an absolute path, else ~/<fallback>/handoff.
std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& fallback) {
    // A relative value is ignored: XDG_DATA_HOME=data still gives ~/.local/share/handoff. The home
    // directory is looked up just in that case, so an absolute variable works without one.
    std::filesystem::path xdg = Environment(variable);
    if (xdg.is_absolute()) return xdg / "handoff";
    return HomeDirectory() / fallback / "handoff";
}

std::filesystem::path Choose(const std::string& commandLineOverride) {
    std::filesystem::path overridden = Override(commandLineOverride);
    if (!overridden.empty()) return overridden;
    return XdgFolder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

} // namespace

std::filesystem::path ResolveDataDirectory(const std::string& commandLineOverride) {
    std::filesystem::path directory = Choose(commandLineOverride);
    std::error_code error;
    // A relative override is fixed against the current directory now, so a later change of
    // directory does not move the data.
    directory = std::filesystem::absolute(directory, error);
    if (!error) std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory)) {
        throw StoreError("cannot create the data directory '" + directory.string() +
                         "': " + (error ? error.message() : std::string("not a directory")));
    }
    return directory;
}

UserFolders ResolveUserFolders(const std::string& commandLineOverride) {
    UserFolders folders;
    folders.data = ResolveDataDirectory(commandLineOverride);
    // An override gathers all three kinds of file in one folder, and the XDG variables are then
    // not consulted.
    if (!Override(commandLineOverride).empty()) {
        folders.state = folders.config = folders.data;
    } else {
        folders.state = XdgFolder("XDG_STATE_HOME", std::filesystem::path(".local") / "state");
        folders.config = XdgFolder("XDG_CONFIG_HOME", ".config");
    }
    return folders;
}

} // namespace engine
