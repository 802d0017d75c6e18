#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzzing {

// A private scratch folder for the whole fuzzing process (removed at exit).
const std::filesystem::path& ScratchDirectory();
// Writes `size` bytes to `relative` inside the scratch folder and returns the full path.
std::filesystem::path WriteScratch(const std::string& relative, const uint8_t* data, size_t size);
// Silences the diagnostic log: every rejected input writes a line.
void QuietLog();

} // namespace fuzzing
