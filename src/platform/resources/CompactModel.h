#pragma once

#include "platform/anim/GltfAnimations.h"
#include "platform/render/ModelAsset.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The compact form of a glTF model: a file beside it with the same name and the extension
// ".model" (Models/Hero.model beside Models/Hero.gltf) holding what the glTF readers make of
// it (the nodes and meshes of ModelAsset, the nodes and clips of GltfAnimationSet) as they
// lie in memory, so that a load is one read and a few copies, with no JSON. The glTF stays the
// authoring form: the compact file names the glTF and buffer bytes it was made from and is
// read only while they are the same. `handoff_compile_models` writes it.
struct CompactModel {
    ModelAsset model;            // its path and file are left empty
    GltfAnimationSet animations; // its file is left empty
};

inline constexpr std::string_view kCompactModelExtension = ".model";

// Where the compact form of `gltf` lies.
std::filesystem::path CompactModelPathFor(const std::filesystem::path& gltf);

// A file the compact form was made from, beside the glTF: its name, its size and the digests of
// its bytes and of its JSON tokens (see DigestSourceFile; for a .bin the same as its bytes').
struct CompactModelSource {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
    std::uint64_t tokens = 0;
};

// The bytes of the compact form of `model`, made from `sources` (the .gltf first).
std::string EncodeCompactModel(const CompactModel& model, const std::vector<CompactModelSource>& sources);

// The compact form of the model in `gltf` (read through the glTF readers, its buffers beside
// it). Empty, with `error` naming the file and what is wrong, when the glTF does not load or
// a buffer lies outside its folder.
std::string WriteCompactModel(const std::filesystem::path& gltf, std::string& error);

// Parses the bytes of a compact file. On a damaged or hostile file gives nullptr and sets
// `error` to "<file>: <field>: <what was expected>". Checks nothing against the glTF.
std::shared_ptr<const CompactModel> ParseCompactModel(std::string_view bytes, const std::string& file,
                                                      std::string& error);

// Whether the compact bytes were made from the glTF and buffers that lie beside `gltf` now;
// if not, `why` names the file that changed.
bool CompactModelIsCurrent(std::string_view bytes, const std::filesystem::path& gltf, std::string& why);

// The compact form of `gltf` when one lies beside it and is current: nullptr when there is
// none, and when it is damaged or outdated, then with a log line naming the file and why,
// and that the glTF is read instead. Inside a GltfParseScope each file is read once.
std::shared_ptr<const CompactModel> ReadCompactModelBeside(const std::filesystem::path& gltf);

// What a digest of a source file covers: all its bytes, or the tokens of its JSON (the white
// space between them left out: an install writes a glTF's JSON without its indentation, and the
// model stays the same).
enum class DigestKind { Bytes, JsonTokens };

// The size and the digest of `file`, read in pieces. False, with `why` naming the file, when it
// cannot be read.
bool DigestSourceFile(const std::filesystem::path& file, DigestKind kind, std::uint64_t& size,
                      std::uint64_t& digest, std::string& why);

} // namespace engine
