#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace content {

// Writes every default model into `<assetsDir>/Models` and every animator controller into
// `<assetsDir>/Animators`; returns the paths written, in a fixed order.
std::vector<std::filesystem::path> GenerateAll(const std::filesystem::path& assetsDir);

} // namespace content
