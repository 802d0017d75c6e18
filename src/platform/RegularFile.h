#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

// Reads a whole file that the game loads (config, templates, controllers, models, fonts,
// settings), safely whatever sits at the path: only a regular file is read, never a directory
// (which would throw out of a stream), a FIFO or a device (whose open or read could block the
// start for good), and never more than `maxBytes`. Symbolic links are followed to what they
// name.
struct RegularFileRead {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string bytes;
    // Why it was not read, for the caller's one log line naming the file: "not found",
    // "a directory, not a regular file", "larger than 33554432 bytes", an errno text.
    std::string reason;

    bool Ok() const { return status == Status::Read; }
};

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// The limits of the game's own files: far beyond anything shipped, small enough that a wrong
// file cannot exhaust memory.
inline constexpr std::size_t kMaxTextFileBytes = 32u << 20;
inline constexpr std::size_t kMaxModelFileBytes = 256u << 20;
inline constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

} // namespace engine
