#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tinygltf {
class Model;
}

namespace engine {

// The deepest nesting of arrays and objects a model's JSON may have. tinygltf turns "extras"
// and "extensions" into its own values recursively, so a deeper file would overflow the stack;
// the models we export nest five levels deep.
inline constexpr int kMaxGltfJsonDepth = 64;

// Reads a .gltf (text) or .glb (binary) into `model` the way every loader of the game must:
// the JSON nested no deeper than kMaxGltfJsonDepth, external buffers read only from inside the
// assets folder and without any path expansion, images skipped (nothing the loaders build
// uses them). Returns false with `error` naming the file and what is wrong.
bool LoadGltfModel(const std::filesystem::path& file, tinygltf::Model& model, std::string& error);

// The nesting depth of the JSON text `text` (brackets inside strings do not count), counted
// up to `limit + 1` at most so that a hostile file is not scanned to its end.
int JsonNestingDepth(std::string_view text, int limit);

} // namespace engine
