/*
 * Parses glTF models with tinygltf, whose file access is replaced by callbacks that confine
 * external buffers to the assets root. LoadGltfModel reads the whole file, measures how deep its
 * JSON nests before the library sees it, and then parses from memory. ReadGltfModel and
 * ReadCompactModelShared look in a per-thread cache first, reached through currentScope and owned
 * by the outermost live GltfParseScope.
 */
#include "platform/resources/GltfFile.h"

#include "platform/RegularFile.h"
#include "platform/resources/Resources.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace engine {
namespace {

// Returning true reports the image as loaded, so parsing goes on without its pixels; false would
// make tinygltf fail the whole model.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    return true;
}

// tinygltf hands the callbacks the uri already joined to the model's folder.
bool FileExists(const std::string& path, void*) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// tinygltf would expand "~" and variables; a model's uri is a plain relative path.
std::string ExpandPath(const std::string& path, void*) {
    return path;
}

// Both paths are resolved first, so ".." and symbolic links are followed before comparing. A path
// that cannot be resolved counts as outside.
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path realRoot = std::filesystem::weakly_canonical(root, ec);
    if (ec) return false;
    std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    // Compares whole path components, not text: with the root /a/assets, the file /a/assets2/x
    // differs at the root's last component and is refused.
    auto [rootEnd, realIt] = std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
    return rootEnd == realRoot.end();
}

bool ReadBuffer(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*) {
    const std::filesystem::path candidate(path);
    if (!IsInside(Resources::Root(), candidate)) {
        if (err) *err += "the buffer uri '" + path + "' leads outside the assets folder\n";
        return false;
    }
    RegularFileRead read = ReadRegularFile(candidate, kMaxModelFileBytes);
    if (!read.Ok()) {
        if (err) *err += "cannot read the buffer '" + path + "': " + read.reason + "\n";
        return false;
    }
    out->assign(read.bytes.begin(), read.bytes.end());
    return true;
}

bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "models are never written by the game\n";
    return false;
}

// The caller must make sure that four bytes exist at `at`. memcpy is used because the offset into
// the text need not be aligned for a uint32_t.
uint32_t ReadU32(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// The JSON chunk of a .glb, or all of it when the header is too short to say (tinygltf then
// rejects the file itself).
std::string_view GlbJson(const std::string& bytes) {
    // The first chunk's header follows the file's and begins with the chunk's length, so the
    // length is read at byte 12 and the JSON starts at byte 20.
    constexpr size_t kHeader = 12, kChunkHeader = 8;
    if (bytes.size() < kHeader + kChunkHeader) return bytes;
    size_t length = ReadU32(bytes, kHeader);
    size_t start = kHeader + kChunkHeader;
    // A length that runs past the end is cut to what is there: a 100-byte file claiming 500 yields
    // 80 bytes. The size check above keeps the subtraction from wrapping.
    return std::string_view(bytes).substr(start, std::min(length, bytes.size() - start));
}

// The outermost live scope of this thread, not owned; null when there is none.
thread_local GltfParseScope* currentScope = nullptr;

} // namespace

GltfParseScope::GltfParseScope() : outer(currentScope) {
    // An inner scope does not register itself, so its own maps stay empty and its destructor
    // leaves the outer cache in place.
    if (!outer) currentScope = this;
}

GltfParseScope::~GltfParseScope() {
    if (currentScope == this) currentScope = nullptr;
}

std::shared_ptr<const tinygltf::Model> ReadGltfModel(const std::filesystem::path& file, std::string& error) {
    GltfParseScope* scope = currentScope;
    // The key is the path as spelled, so two spellings of one file are parsed separately.
    const std::string key = file.string();
    if (scope)
        if (auto it = scope->parsed.find(key); it != scope->parsed.end()) return it->second;
    auto model = std::make_shared<tinygltf::Model>();
    // A failure is not kept: the next call tries again and fills `error` anew.
    if (!LoadGltfModel(file, *model, error)) return nullptr;
    if (scope) scope->parsed.emplace(key, model);
    return model;
}

std::shared_ptr<const CompactModel> ReadCompactModelShared(
    const std::filesystem::path& file, const std::function<std::shared_ptr<const CompactModel>()>& read) {
    GltfParseScope* scope = currentScope;
    const std::string key = file.string();
    // The test is for the key, not the pointer, so a stored null is returned without calling
    // `read` again.
    if (scope)
        if (auto it = scope->compact.find(key); it != scope->compact.end()) return it->second;
    std::shared_ptr<const CompactModel> compact = read();
    if (scope) scope->compact.emplace(key, compact);
    return compact;
}

int JsonNestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    JsonStringState strings;
    for (char c : text) {
        if (!strings.Outside(c)) continue;
        if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, or "]][" would count as -1 instead of
            // 1.
            --depth;
        }
    }
    return deepest;
}

bool LoadGltfModel(const std::filesystem::path& file, tinygltf::Model& model, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = file.string() + ": " + why;
        return false;
    };
    RegularFileRead read = ReadRegularFile(file, kMaxModelFileBytes);
    if (!read.Ok()) return fail("cannot read the file: " + read.reason);
    const std::string& bytes = read.bytes;
    // tinygltf takes the size as an unsigned int; this keeps the cast below from cutting it short.
    if (bytes.size() > std::numeric_limits<unsigned int>::max()) return fail("larger than 4 GiB");
    const bool binary = file.extension() == ".glb";
    // For a .glb only the JSON chunk is measured, since bytes of the binary chunk could look like
    // brackets.
    if (JsonNestingDepth(binary ? GlbJson(bytes) : std::string_view(bytes), kMaxGltfJsonDepth) >
        kMaxGltfJsonDepth)
        return fail("JSON nested deeper than " + std::to_string(kMaxGltfJsonDepth) + " levels");

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    tinygltf::FsCallbacks callbacks{&FileExists, &ExpandPath, &ReadBuffer, &RefuseWrite, nullptr};
    loader.SetFsCallbacks(callbacks);
    std::string err, warn;
    bool ok = false;
    // An exception from the parser becomes an ordinary failure: `ok` is still false and `err`
    // carries its text.
    try {
        const std::string baseDir = file.parent_path().string();
        const auto size = static_cast<unsigned int>(bytes.size());
        ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                  reinterpret_cast<const unsigned char*>(bytes.data()), size,
                                                  baseDir)
                    : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(), size, baseDir);
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!ok) return fail("not a readable glTF 2.0 file: " + (err.empty() ? warn : err));
    return true;
}

} // namespace engine
