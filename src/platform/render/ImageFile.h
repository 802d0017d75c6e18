#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Writes RGBA8 pixels (rows from the top) as a PNG. Returns false, with `error` set, when
// the file cannot be written.
bool WritePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error = nullptr);
// Reads a PNG (or any image stb reads) as RGBA8, rows from the top. False with `error` set
// when the file is missing or not an image.
bool ReadImage(const std::string& file, int& width, int& height, std::vector<std::uint8_t>& rgba,
               std::string* error = nullptr);

} // namespace engine
