#include "platform/storage/DataDirectory.h"

#include "platform/storage/StoreError.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace engine {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::filesystem::path HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    // Services and some test runners start without HOME; the password database still knows.
    std::vector<char> buffer(16'384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    throw StoreError("no home directory: set HOME, XDG_DATA_HOME or HANDOFF_DATA_DIR, or pass --data-dir");
}

std::filesystem::path Choose(const std::string& commandLineOverride) {
    if (!commandLineOverride.empty()) return commandLineOverride;
    std::string fromEnvironment = Environment("HANDOFF_DATA_DIR");
    if (!fromEnvironment.empty()) return fromEnvironment;
    std::filesystem::path xdg = Environment("XDG_DATA_HOME");
    if (xdg.is_absolute()) return xdg / "handoff";
    return HomeDirectory() / ".local" / "share" / "handoff";
}

} // namespace

std::filesystem::path ResolveDataDirectory(const std::string& commandLineOverride) {
    std::filesystem::path directory = Choose(commandLineOverride);
    std::error_code error;
    directory = std::filesystem::absolute(directory, error);
    if (!error) std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory)) {
        throw StoreError("cannot create the data directory '" + directory.string() +
                         "': " + (error ? error.message() : std::string("not a directory")));
    }
    return directory;
}

} // namespace engine
