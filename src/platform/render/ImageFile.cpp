/*
 * Moves tightly packed RGBA8 pixels between a byte vector and image files through stb, with
 * failures returned as false and an optional message.
 */
#include "platform/render/ImageFile.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace engine {

bool WritePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error) {
    // A 2 x 2 picture needs exactly 16 bytes. The sides are widened before multiplying so that a
    // large picture cannot overflow int.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (error) *error = "the picture is empty or its size does not match its pixels";
        return false;
    }
    if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + file;
        return false;
    }
    return true;
}

bool ReadImage(const std::string& file, int& width, int& height, std::vector<std::uint8_t>& rgba,
               std::string* error) {
    int channels = 0;
    // Asking for 4 makes stb convert to RGBA, whatever channel count the file has. On failure
    // `rgba` keeps its old contents.
    unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        if (error) *error = file + ": " + stbi_failure_reason();
        return false;
    }
    rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return true;
}

} // namespace engine
