#include "platform/resources/Resources.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/resources/AssetsFolder.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace engine {
namespace {

std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::shared_ptr<const Template>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const Template>, std::less<>> cache;
    return cache;
}

std::filesystem::path& RootStorage() {
    static std::filesystem::path root;
    return root;
}

// The text of a resource file; on failure `why` says what stood in the way.
bool ReadFile(const std::filesystem::path& file, std::string& out, std::string& why) {
    RegularFileRead read = ReadRegularFile(file, kMaxTextFileBytes);
    if (!read.Ok()) {
        why = read.reason;
        return false;
    }
    out = std::move(read.bytes);
    return true;
}

// The root's real path, worked out once for each root: every resource a scene names is
// checked against it.
std::filesystem::path CanonicalRoot(const std::filesystem::path& root) {
    static std::mutex mutex;
    static std::filesystem::path forRoot, canonical;
    std::lock_guard lock(mutex);
    if (canonical.empty() || forRoot != root) {
        std::error_code ec;
        canonical = std::filesystem::weakly_canonical(root, ec);
        forRoot = ec ? std::filesystem::path() : root;
        if (ec) canonical.clear();
    }
    return canonical;
}

// The real path of a folder inside the assets, worked out once for each folder: a scene names
// dozens of files in a handful of folders, and working out a file's real path from scratch
// reads every folder on the way up to the root.
std::filesystem::path CanonicalFolder(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::filesystem::path> known;
    std::lock_guard lock(mutex);
    auto it = known.find(folder);
    if (it != known.end()) return it->second;
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return {};
    return known.emplace(folder, std::move(real)).first->second;
}

} // namespace

// Its folder's real path and its own name, unless the file itself is a symbolic link, which is
// followed.
std::filesystem::path Resources::RealPath(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)) || ec || !file.has_parent_path())
        return std::filesystem::weakly_canonical(file, ec);
    std::filesystem::path folder = CanonicalFolder(file.parent_path());
    if (folder.empty()) return std::filesystem::weakly_canonical(file, ec);
    return folder / file.filename();
}

const std::filesystem::path& Resources::Root() {
    std::lock_guard lock(CacheMutex());
    if (RootStorage().empty()) RootStorage() = FindAssetsFolder();
    return RootStorage();
}

void Resources::SetRoot(const std::filesystem::path& root) {
    std::lock_guard lock(CacheMutex());
    RootStorage() = root;
    Cache().clear();
}

std::optional<std::filesystem::path> Resources::Resolve(std::string_view assetPath, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::filesystem::path> {
        if (error) *error = "resource \"" + std::string(assetPath) + "\": " + why;
        return std::nullopt;
    };
    if (assetPath.empty()) return fail("empty path");
    std::filesystem::path relative(assetPath);
    if (relative.is_absolute() || assetPath.front() == '~' || assetPath.find('\\') != std::string_view::npos)
        return fail("only paths inside the assets folder are allowed");
    for (const auto& part : relative)
        if (part == "..") return fail("only paths inside the assets folder are allowed");
    const std::filesystem::path& root = Root();
    std::error_code ec;
    const std::filesystem::path canonicalRoot = CanonicalRoot(root);
    std::string notRegular;
    for (const char* suffix : {"", ".json", ".txt"}) {
        std::filesystem::path candidate = root / (std::string(assetPath) + suffix);
        const std::filesystem::file_status status = std::filesystem::status(candidate, ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) && notRegular.empty()) {
            // A directory or a FIFO where a file should be is never opened, and said as such.
            const char* kind = std::filesystem::is_directory(status) ? "a directory"
                               : std::filesystem::is_fifo(status)    ? "a FIFO"
                                                                     : "a special file";
            notRegular = candidate.string() + " is " + kind + ", not a regular file";
        }
        if (!std::filesystem::is_regular_file(status)) continue;
        // A symbolic link may still lead out of the folder.
        std::filesystem::path real = RealPath(candidate);
        auto [rootEnd, realIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), real.begin(), real.end());
        if (rootEnd != canonicalRoot.end()) return fail("leads outside the assets folder");
        return candidate;
    }
    if (!notRegular.empty()) return fail(notRegular);
    return fail("not found in " + root.string());
}

std::optional<std::string> Resources::LoadText(std::string_view assetPath, std::string* error) {
    std::optional<std::filesystem::path> file = Resolve(assetPath, error);
    if (!file) return std::nullopt;
    std::string text, why;
    if (!ReadFile(*file, text, why)) {
        if (error) *error = "resource \"" + std::string(assetPath) + "\": cannot read " + file->string() + ": " + why;
        return std::nullopt;
    }
    return text;
}

std::shared_ptr<const Template> Resources::LoadTemplate(std::string_view assetPath) {
    {
        std::lock_guard lock(CacheMutex());
        auto it = Cache().find(assetPath);
        if (it != Cache().end()) return it->second;
    }
    std::string error;
    std::optional<std::filesystem::path> file = Resolve(assetPath, &error);
    if (!file) {
        Log::Write("Template load failed: " + error);
        return nullptr;
    }
    std::string text, why;
    if (!ReadFile(*file, text, why)) {
        Log::Write("Template load failed: cannot read " + file->string() + ": " + why);
        return nullptr;
    }
    auto tpl = std::make_shared<Template>();
    tpl->path = std::string(assetPath);
    tpl->file = file->string();
    try {
        tpl->root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // parse_error, and out_of_range for a number no double can hold (1e999).
        Log::Write("Template load failed: " + tpl->file + ": " + e.what());
        return nullptr;
    }
    if (!tpl->root.is_object()) {
        Log::Write("Template load failed: " + tpl->file + ": expected an object at the top level");
        return nullptr;
    }
    std::lock_guard lock(CacheMutex());
    Cache()[tpl->path] = tpl;
    return tpl;
}

void Resources::ClearCache() {
    std::lock_guard lock(CacheMutex());
    Cache().clear();
}

} // namespace engine
