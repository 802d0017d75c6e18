/*
 * Gives the fuzz targets one temporary folder per process, made on the first request and deleted
 * with its contents at normal exit, plus helpers that put input bytes there and mute stderr
 * logging.
 */
#include "FuzzSupport.h"

#include "platform/Log.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fuzzing {
namespace {

struct Scratch {
    std::filesystem::path path;
    Scratch() {
        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "handoff-fuzz-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::filesystem::path& ScratchDirectory() {
    static Scratch scratch;
    return scratch.path;
}

std::filesystem::path WriteScratch(const std::string& relative, const uint8_t* data, size_t size) {
    std::filesystem::path file = ScratchDirectory() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

void QuietLog() {
    engine::Log::SetStderrEnabled(false);
}

} // namespace fuzzing
