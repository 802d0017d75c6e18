#pragma once

// The game's icon: the ball model, seen from three-quarters above, on a rounded patch of
// grass with a chalk line, on a transparent background. Each size is drawn on its own at four
// times its size and averaged down, so small sizes stay sharp instead of being shrunk copies.

#include <filesystem>
#include <string>
#include <vector>

namespace content {

// The sizes of the hicolor theme the game installs.
inline const std::vector<int> kIconSizes = {512, 256, 128, 64, 48, 32, 16};

// Writes <outDir>/<size>.png for every size (RGBA). Returns an empty string on success, else
// what went wrong.
std::string RenderIcons(const std::filesystem::path& ballModel, const std::filesystem::path& outDir,
                        const std::vector<int>& sizes = kIconSizes);

} // namespace content
