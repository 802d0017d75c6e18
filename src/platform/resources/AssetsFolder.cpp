/*
 * Searches for the assets folder in a fixed order and returns the first hit. The form without
 * arguments collects the program's path and the environment value, and the two-argument form does
 * the search.
 */
#include "platform/resources/AssetsFolder.h"

#include <cstdlib>
#include <system_error>

namespace engine {
namespace {

bool HoldsAssets(const std::filesystem::path& folder) {
    // With an error_code, a missing or unreadable path counts as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "config.json", ec);
}

} // namespace

std::filesystem::path InstalledAssetsFromProgram() {
    return HANDOFF_ASSETS_FROM_BINARY;
}

std::filesystem::path FindAssetsFolder(const std::filesystem::path& program, const char* assetsDirVariable) {
    if (assetsDirVariable && *assetsDirVariable) return assetsDirVariable;
    const std::filesystem::path programDir = program.parent_path();
    // Folds ".." by text alone: /opt/bin with ../share/handoff becomes /opt/share/handoff.
    const std::filesystem::path installed = (programDir / InstalledAssetsFromProgram()).lexically_normal();
    if (HoldsAssets(installed)) return installed;
    // Climbs from the program's folder and stops before the root, which is not searched.
    for (std::filesystem::path dir = programDir; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (HoldsAssets(dir / "assets")) return dir / "assets";
    return installed;
}

std::filesystem::path FindAssetsFolder() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without /proc the program is taken to lie in the current directory; the file name is dropped
    // again by parent_path().
    if (ec) program = std::filesystem::current_path(ec) / "handoff";
    return FindAssetsFolder(program, std::getenv("HANDOFF_ASSETS_DIR"));
}

} // namespace engine
