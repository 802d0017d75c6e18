#pragma once

// A look at generated models before the game can draw them: loads a .gltf file, poses it at given
// times of a clip and rasterises it flat-shaded from the front, the side and three-quarters above,
// one column per time, into a PNG.

#include <glm/glm.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace content {

struct ModelTriangle {
    glm::vec3 p[3];
    glm::vec3 normal;
    glm::vec3 colour; // linear
};

// The model's triangles in its rest pose; empty with `error` set when the file cannot be read.
std::vector<ModelTriangle> LoadRestTriangles(const std::filesystem::path& model, std::string& error);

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
