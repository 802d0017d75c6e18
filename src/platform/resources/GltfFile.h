#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tinygltf {
class Model;
}

namespace engine {

struct CompactModel;

// The deepest nesting of arrays and objects a model's JSON may have. tinygltf turns "extras"
// and "extensions" into its own values recursively, so a deeper file would overflow the stack;
// the models we export nest five levels deep.
inline constexpr int kMaxGltfJsonDepth = 64;

// Reads a .gltf (text) or .glb (binary) into `model` the way every loader of the game must:
// the JSON nested no deeper than kMaxGltfJsonDepth, external buffers read only from inside the
// assets folder and without any path expansion, images skipped (nothing the loaders build
// uses them). Returns false with `error` naming the file and what is wrong.
bool LoadGltfModel(const std::filesystem::path& file, tinygltf::Model& model, std::string& error);

// LoadGltfModel's parse, shared: inside a GltfParseScope on this thread a file is parsed once
// and every later reader of the same path gets the same model; outside one each call parses.
std::shared_ptr<const tinygltf::Model> ReadGltfModel(const std::filesystem::path& file, std::string& error);

// `read`'s answer for the compact file `file`, shared like ReadGltfModel's: inside a
// GltfParseScope `read` runs once per file (its "none" included), outside one every time.
std::shared_ptr<const CompactModel> ReadCompactModelShared(
    const std::filesystem::path& file, const std::function<std::shared_ptr<const CompactModel>()>& read);

// While one lives, ReadGltfModel keeps what it parsed on this thread (a model's nodes and meshes
// and its clips are read by two loaders from one file). What it kept is freed with it; a scope
// opened inside another adds to the outer one. Not copyable; lives on one thread.
class GltfParseScope {
public:
    GltfParseScope();
    ~GltfParseScope();
    GltfParseScope(const GltfParseScope&) = delete;
    GltfParseScope& operator=(const GltfParseScope&) = delete;

private:
    friend std::shared_ptr<const tinygltf::Model> ReadGltfModel(const std::filesystem::path&, std::string&);
    friend std::shared_ptr<const CompactModel> ReadCompactModelShared(
        const std::filesystem::path&, const std::function<std::shared_ptr<const CompactModel>()>&);
    std::map<std::string, std::shared_ptr<const tinygltf::Model>, std::less<>> parsed;
    std::map<std::string, std::shared_ptr<const CompactModel>, std::less<>> compact; // nullptr: none to use
    GltfParseScope* outer = nullptr;
};

// Follows a JSON text character by character and tells which characters stand outside every
// string (a string's quotes and escapes count as inside).
class JsonStringState {
public:
    // Call once for each character, in order.
    bool Outside(char c) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            return false;
        }
        if (c == '"') {
            inString = true;
            return false;
        }
        return true;
    }

private:
    bool inString = false, escaped = false;
};

// The nesting depth of the JSON text `text` (brackets inside strings do not count), counted
// up to `limit + 1` at most so that a hostile file is not scanned to its end.
int JsonNestingDepth(std::string_view text, int limit);

} // namespace engine
