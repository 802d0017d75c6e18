/*
 * Turns a font's asset path into a file on disk, asking the resource lookup first and a system
 * folder second. The shorter overload only supplies HANDOFF_SYSTEM_FONT_DIR as that folder.
 */
#include "platform/render/FontFile.h"

#include "platform/resources/Resources.h"

#include <system_error>

namespace engine {

std::optional<std::filesystem::path> FindFontFile(std::string_view assetPath, const std::filesystem::path& systemDir,
                                                  std::string* error) {
    std::string assetsError;
    if (auto file = Resources::Resolve(assetPath, &assetsError)) return file;
    // Only a font of the Fonts folder has a system twin, and only by its bare file name.
    const std::filesystem::path relative(assetPath);
    const auto first = relative.begin();
    // "Fonts/A.ttf" has two path elements and qualifies; "Fonts/sub/A.ttf" has three and does not.
    if (first != relative.end() && *first == "Fonts" && std::distance(first, relative.end()) == 2) {
        const std::filesystem::path system = systemDir / relative.filename();
        // With an error_code, a folder that cannot be read counts as not found instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(system, ec)) return system;
        if (error) *error = assetsError + ", nor in " + systemDir.string();
        return std::nullopt;
    }
    if (error) *error = assetsError;
    return std::nullopt;
}

std::optional<std::filesystem::path> FindFontFile(std::string_view assetPath, std::string* error) {
    return FindFontFile(assetPath, HANDOFF_SYSTEM_FONT_DIR, error);
}

} // namespace engine
