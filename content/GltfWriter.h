#pragma once

#include "Model.h"

#include <filesystem>
#include <string>

namespace content {

// Writes `model` as `<dir>/<model.name>.gltf` (JSON) and `<dir>/<model.name>.bin` (its one buffer).
// Every byte depends only on the model, so regenerating unchanged content changes no file.
// Throws std::runtime_error when a file cannot be written.
void WriteGltf(const Model& model, const std::filesystem::path& dir);

// Rounds to the grid the writer stores floats on (2^-16), so values survive a rebuild with
// another compiler bit for bit.
float Quantize(float v);

// sRGB component (0..1) to the linear value glTF colour factors hold.
float SrgbToLinear(float c);

} // namespace content
