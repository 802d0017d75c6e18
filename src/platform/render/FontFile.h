#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The file of a font asset ("Fonts/DejaVuSans-Bold.ttf"): the assets folder's copy, else the
// system's copy of the same file in the DejaVu folder (fonts-dejavu-core on Debian), so that
// a package can leave the fonts out and use the system's. On neither, nullopt with `error`
// saying where it looked.
std::optional<std::filesystem::path> FindFontFile(std::string_view assetPath, std::string* error = nullptr);

// The same with the system folder given.
std::optional<std::filesystem::path> FindFontFile(std::string_view assetPath, const std::filesystem::path& systemDir,
                                                  std::string* error);

} // namespace engine
