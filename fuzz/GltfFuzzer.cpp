// The whole model path the game uses: glTF parse, buffers, accessors, validation and
// unpacking into meshes and node trees, and the clips with their events. An input that starts
// with the binary magic "glTF" is read as a .glb, anything else as .gltf text. The scratch
// assets folder holds the shipped models' .bin files, so the shipped .gltf files (the seeds)
// load whole, and "fuzz.bin" (256 known bytes) for small hand-written inputs; a file outside
// the folder ("secret.bin", one level above it) is there for a uri that climbs out to find.
#include "FuzzSupport.h"

#include "platform/anim/GltfAnimations.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/Resources.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

void CopyShippedBuffers() {
    const std::filesystem::path models = std::filesystem::path(HANDOFF_SOURCE_ASSETS_DIR) / "Models";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(models, ec)) {
        if (entry.path().extension() != ".bin") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzzing::WriteScratch("assets/Models/" + entry.path().filename().string(), bytes.data(),
                              bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::QuietLog();
        engine::Resources::SetRoot(fuzzing::ScratchDirectory() / "assets");
        std::vector<uint8_t> bytes(256);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 37);
        fuzzing::WriteScratch("assets/Models/fuzz.bin", bytes.data(), bytes.size());
        fuzzing::WriteScratch("secret.bin", bytes.data(), bytes.size());
        CopyShippedBuffers();
        return true;
    }();
    (void)ready;
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const std::string name = binary ? "Models/fuzz.glb" : "Models/fuzz.gltf";
    std::filesystem::path file = fuzzing::WriteScratch("assets/" + name, data, size);
    std::string error;
    (void)engine::ModelAsset::LoadFile(file.string(), name, &error);
    (void)engine::LoadGltfAnimations(file, &error);
    return 0;
}
