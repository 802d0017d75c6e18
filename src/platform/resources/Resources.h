#pragma once

#include "platform/resources/Template.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Resources by asset path ("config", "Levels/1", "Models/Hero.gltf"), read from the assets
// folder. Paths are resolved only inside that folder.
class Resources {
public:
    // The assets folder: the one set, else FindAssetsFolder() (HANDOFF_ASSETS_DIR, the installed
    // assets beside the program, the build or source tree's "assets").
    static const std::filesystem::path& Root();
    static void SetRoot(const std::filesystem::path& root);

    // The file for an asset path, trying the path as given, then with ".json" and ".txt".
    // Absolute paths, ".." components and anything that leaves the folder are refused.
    static std::optional<std::filesystem::path> Resolve(std::string_view assetPath, std::string* error = nullptr);
    // Where an existing file really is, links followed (the key of a cache of files that two
    // paths may name); each folder's own real path is worked out once.
    static std::filesystem::path RealPath(const std::filesystem::path& file);
    // The text of a text resource, or nullopt with `error` naming the resource and the reason.
    static std::optional<std::string> LoadText(std::string_view assetPath, std::string* error = nullptr);
    // A parsed template (cached). On a missing or malformed file: logs the problem with the
    // file and the position, and returns nullptr.
    static std::shared_ptr<const Template> LoadTemplate(std::string_view assetPath);
    static void ClearCache();
};

} // namespace engine
