// The whole model path the game uses: glTF parse, buffers, accessors, validation and
// unpacking into meshes and node trees, and the clips with their events. The input is the
// .gltf text; a second file beside it ("fuzz.bin") lets buffer uris point at real bytes.
#include "FuzzSupport.h"

#include "platform/anim/GltfAnimations.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::QuietLog();
        engine::Resources::SetRoot(fuzzing::ScratchDirectory() / "assets");
        std::vector<uint8_t> bytes(256);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37);
        fuzzing::WriteScratch("assets/Models/fuzz.bin", bytes.data(), bytes.size());
        return true;
    }();
    (void)ready;
    std::filesystem::path file = fuzzing::WriteScratch("assets/Models/fuzz.gltf", data, size);
    std::string error;
    (void)engine::ModelAsset::LoadFile(file.string(), "Models/fuzz.gltf", &error);
    (void)engine::LoadGltfAnimations(file, &error);
    return 0;
}
