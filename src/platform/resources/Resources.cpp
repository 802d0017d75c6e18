#include "platform/resources/Resources.h"

#include "platform/Log.h"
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

bool ReadFile(const std::filesystem::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

} // namespace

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
    std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(root, ec);
    for (const char* suffix : {"", ".json", ".txt"}) {
        std::filesystem::path candidate = root / (std::string(assetPath) + suffix);
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        // A symbolic link may still lead out of the folder.
        std::filesystem::path real = std::filesystem::weakly_canonical(candidate, ec);
        auto [rootEnd, realIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), real.begin(), real.end());
        if (rootEnd != canonicalRoot.end()) return fail("leads outside the assets folder");
        return candidate;
    }
    return fail("not found in " + root.string());
}

std::optional<std::string> Resources::LoadText(std::string_view assetPath, std::string* error) {
    std::optional<std::filesystem::path> file = Resolve(assetPath, error);
    if (!file) return std::nullopt;
    std::string text;
    if (!ReadFile(*file, text)) {
        if (error) *error = "resource \"" + std::string(assetPath) + "\": cannot read " + file->string();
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
    std::string text;
    if (!ReadFile(*file, text)) {
        Log::Write("Template load failed: cannot read " + file->string());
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
