#pragma once

// A look at generated models before the game can draw them: loads a .gltf file, poses it at given
// times of a clip and rasterises it flat-shaded from the front, the side and three-quarters above,
// one column per time, into a PNG.

#include <filesystem>
#include <string>
#include <vector>

namespace content {

struct PreviewRequest {
    std::filesystem::path model;
    std::string clip; // empty: the rest pose
    std::vector<float> times;
    std::filesystem::path output;
    int panelSize = 260;
};

// Returns an empty string on success, else what went wrong.
std::string RenderPreview(const PreviewRequest& request);

} // namespace content
