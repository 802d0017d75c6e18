// Writes the compact form of every glTF model in a folder beside it (Hero.gltf -> Hero.model),
// the form the game reads in place of the glTF (see platform/resources/CompactModel.h):
//
//   handoff_compile_models MODELS_DIR
//
// The `regenerate_models` target (and `regenerate_content`, after it writes the glTF files) runs
// it on assets/Models; the output depends only on the glTF files and the readers, and a test
// fails when a committed compact file differs from a fresh one.
#include "platform/resources/CompactModel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: handoff_compile_models MODELS_DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::vector<std::filesystem::path> models;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".gltf") models.push_back(entry.path());
    if (ec) {
        std::fprintf(stderr, "handoff_compile_models: cannot list %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::sort(models.begin(), models.end());
    for (const std::filesystem::path& gltf : models) {
        std::string error;
        const std::string bytes = engine::WriteCompactModel(gltf, error);
        if (bytes.empty()) {
            std::fprintf(stderr, "handoff_compile_models: %s\n", error.c_str());
            return 1;
        }
        const std::filesystem::path target = engine::CompactModelPathFor(gltf);
        const std::filesystem::path temporary = target.string() + ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "handoff_compile_models: cannot write %s\n", temporary.c_str());
                return 1;
            }
        }
        std::filesystem::rename(temporary, target, ec);
        if (ec) {
            std::fprintf(stderr, "handoff_compile_models: cannot write %s: %s\n", target.c_str(), ec.message().c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", target.c_str(), bytes.size());
    }
    return 0;
}
