/*
 * Turns glTF models into plain floats, matrices and points that tests can compare, and runs the
 * generator and reads its output tree back as bytes. An accessor index leads through its buffer
 * view to a packed vector; Pose combines such vectors with the node tree into one model-space
 * matrix per node, in node order; positions and vertices are then read from that pose. Accessor
 * and node indices are used unchecked, so callers test lookups for -1 or null first. The one state
 * kept between calls is the cache of committed models.
 */
#include "GltfProbe.h"

// tinygltf and stb are compiled once, into the engine library this test program links.
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace handoff::contenttests {

std::filesystem::path AssetsDir() {
    return HANDOFF_ASSETS_DIR;
}
std::filesystem::path GeneratorBinary() {
    return HANDOFF_CONTENT_BINARY;
}

tinygltf::Model LoadGltf(const std::filesystem::path& file, std::string& error) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string warning;
    error.clear();
    // The fallback text guarantees a non-empty error when the loader fails without a message.
    if (!loader.LoadASCIIFromFile(&m, &error, &warning, file.string()) && error.empty())
        error = "load failed";
    // Warnings count as errors for callers that expect an empty string. A silent failure with a
    // warning W reads "load failed; W".
    if (!warning.empty()) error += (error.empty() ? "" : "; ") + warning;
    return m;
}

const tinygltf::Model& CommittedModel(const std::string& name) {
    struct Loaded {
        tinygltf::Model model;
        std::string error;
    };
    // Map entries stay in place when others are added, so returned references remain valid until
    // the program ends. A failed load is cached with its error, and the expectation sits outside
    // the lookup so that later callers fail too.
    static std::map<std::string, Loaded> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        Loaded loaded;
        loaded.model = LoadGltf(AssetsDir() / "Models" / (name + ".gltf"), loaded.error);
        it = cache.emplace(name, std::move(loaded)).first;
    }
    EXPECT_EQ(it->second.error, "") << name;
    return it->second.model;
}

int Components(const tinygltf::Model& m, int accessor) {
    return tinygltf::GetNumComponentsInType(static_cast<uint32_t>(m.accessors[accessor].type));
}

namespace {

// Returns the address of the accessor's first element inside the model's own buffer, so it is
// valid only while the model lives. A byteStride of zero means tightly packed: three-float
// elements then lie 12 bytes apart.
const uint8_t* Data(const tinygltf::Model& m, int accessor, size_t elementSize, size_t& stride) {
    const tinygltf::Accessor& a = m.accessors[accessor];
    const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
    stride = v.byteStride ? v.byteStride : elementSize;
    return m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset;
}

} // namespace

// Element i starts at i * comps in the result, with any interleaving removed. The bytes are copied
// unconverted, so the accessor must hold 32-bit floats.
std::vector<float> Floats(const tinygltf::Model& m, int accessor) {
    const tinygltf::Accessor& a = m.accessors[accessor];
    int comps = Components(m, accessor);
    size_t stride;
    const uint8_t* p = Data(m, accessor, sizeof(float) * comps, stride);
    std::vector<float> out(a.count * comps);
    for (size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * comps], p + i * stride, sizeof(float) * comps);
    return out;
}

std::vector<uint32_t> Indices(const tinygltf::Model& m, int accessor) {
    const tinygltf::Accessor& a = m.accessors[accessor];
    size_t size =
        static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType)));
    size_t stride;
    const uint8_t* p = Data(m, accessor, size, stride);
    std::vector<uint32_t> out(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        // Zeroed first because narrower indices fill only the low bytes: the two bytes 02 01
        // become 258. Components may be at most four bytes wide.
        uint32_t v = 0;
        std::memcpy(&v, p + i * stride, size); // little-endian, as glTF stores it
        out[i] = v;
    }
    return out;
}

int NodeIndex(const tinygltf::Model& m, const std::string& name) {
    for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer refers into the model's animation list, so the model must outlive it; the first
// match wins.
const tinygltf::Animation* FindClip(const tinygltf::Model& m, const std::string& name) {
    for (const tinygltf::Animation& a : m.animations)
        if (a.name == name) return &a;
    return nullptr;
}

float ClipDuration(const tinygltf::Model& m, const tinygltf::Animation& clip) {
    float end = 0.0f;
    for (const tinygltf::AnimationSampler& s : clip.samplers) {
        // Takes the end from the accessor's declared maximum, which glTF requires for key times,
        // instead of reading the keys. A clip with no maxima yields 0.
        const auto& maxima = m.accessors[s.input].maxValues;
        if (!maxima.empty()) end = std::max(end, static_cast<float>(maxima[0]));
    }
    return end;
}

// Starts from each node's rest translation, rotation and scale, lets the clip's channels overwrite
// the parts they target, then multiplies the results down the node tree. Parts without a channel
// keep their rest value.
std::vector<glm::mat4> Pose(const tinygltf::Model& m, const tinygltf::Animation* clip, float time) {
    struct Local {
        glm::vec3 t{0.0f};
        glm::quat r{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 s{1.0f};
    };
    std::vector<Local> local(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& n = m.nodes[i];
        if (n.translation.size() == 3) local[i].t = {n.translation[0], n.translation[1], n.translation[2]};
        // glTF stores a quaternion as x, y, z, w while this constructor takes w first; the keyed
        // rotations below are reordered the same way.
        if (n.rotation.size() == 4)
            local[i].r = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                   static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
        if (n.scale.size() == 3) local[i].s = {n.scale[0], n.scale[1], n.scale[2]};
    }
    if (clip) {
        for (const tinygltf::AnimationChannel& ch : clip->channels) {
            const tinygltf::AnimationSampler& s = clip->samplers[ch.sampler];
            std::vector<float> times = Floats(m, s.input);
            std::vector<float> values = Floats(m, s.output);
            int comps = Components(m, s.output);
            // Finds the keys around the time. With keys 0, 1, 2 and time 1.5, k is 1, k1 is 2 and
            // f is 0.5. Before the first key f clamps to 0; past the last, k and k1 coincide and f
            // is set to 0, avoiding a division by zero.
            size_t k = 0;
            while (k + 1 < times.size() && times[k + 1] < time)
                ++k;
            size_t k1 = std::min(k + 1, times.size() - 1);
            float f = k1 == k ? 0.0f : std::clamp((time - times[k]) / (times[k1] - times[k]), 0.0f, 1.0f);
            const float* a = &values[k * comps];
            const float* b = &values[k1 * comps];
            Local& l = local[ch.target_node];
            if (ch.target_path == "rotation") {
                l.r = glm::slerp(glm::quat(a[3], a[0], a[1], a[2]), glm::quat(b[3], b[0], b[1], b[2]), f);
            } else {
                // Any path other than rotation and translation lands in scale, so channels are
                // expected to target one of these three.
                glm::vec3 v = glm::mix(glm::vec3(a[0], a[1], a[2]), glm::vec3(b[0], b[1], b[2]), f);
                (ch.target_path == "translation" ? l.t : l.s) = v;
            }
        }
    }
    std::vector<glm::mat4> world(m.nodes.size(), glm::mat4(1.0f));
    // glTF lists children, so the links are inverted here; -1 marks a root.
    std::vector<int> parent(m.nodes.size(), -1);
    for (size_t i = 0; i < m.nodes.size(); ++i)
        for (int c : m.nodes[i].children)
            parent[c] = static_cast<int>(i);
    // glTF allows children before parents in the node list, so resolve each node's chain.
    std::vector<bool> done(m.nodes.size(), false);
    // Resolves the parent first, then places the node in its space; done keeps shared ancestors
    // from being computed again. The product applies scale, then rotation, then translation. The
    // recursion ends because glTF nodes form trees without cycles.
    std::function<void(int)> resolve = [&](int i) {
        if (done[i]) return;
        glm::mat4 l = glm::translate(glm::mat4(1.0f), local[i].t) * glm::mat4_cast(local[i].r) *
                      glm::scale(glm::mat4(1.0f), local[i].s);
        if (parent[i] >= 0) {
            resolve(parent[i]);
            world[i] = world[parent[i]] * l;
        } else {
            world[i] = l;
        }
        done[i] = true;
    };
    for (size_t i = 0; i < m.nodes.size(); ++i)
        resolve(static_cast<int>(i));
    return world;
}

glm::vec3 Position(const std::vector<glm::mat4>& pose, int node) {
    return glm::vec3(pose[node][3]);
}

// The pose must come from the same model, as one index selects both node and matrix. Vertices move
// rigidly with their node, and a mesh used by two nodes appears twice.
std::vector<glm::vec3> PosedVertices(const tinygltf::Model& m, const std::vector<glm::mat4>& pose) {
    std::vector<glm::vec3> out;
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        if (m.nodes[i].mesh < 0) continue;
        for (const tinygltf::Primitive& prim : m.meshes[m.nodes[i].mesh].primitives) {
            std::vector<float> p = Floats(m, prim.attributes.at("POSITION"));
            for (size_t v = 0; v + 2 < p.size(); v += 3)
                out.push_back(glm::vec3(pose[i] * glm::vec4(p[v], p[v + 1], p[v + 2], 1.0f)));
        }
    }
    return out;
}

void Bounds(const std::vector<glm::vec3>& points, glm::vec3& lo, glm::vec3& hi) {
    // Starting from inverted extremes lets the first point replace both corners; an empty set
    // leaves lo above hi. The lowest float is -max(), since min() is the smallest positive normal
    // value.
    lo = glm::vec3(std::numeric_limits<float>::max());
    hi = glm::vec3(-std::numeric_limits<float>::max());
    for (const glm::vec3& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
}

std::vector<std::pair<std::string, std::string>> ReadTree(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // generic_string gives forward slashes on every platform, so prefixes such as "Models/"
        // match.
        files.emplace_back(std::filesystem::relative(entry.path(), dir).generic_string(), bytes.str());
    }
    // Directory iteration order is unspecified; sorting by path lets two trees be compared index
    // by index.
    std::sort(files.begin(), files.end());
    return files;
}

int RunGenerator(const std::filesystem::path& dir) {
    // The quotes keep paths with spaces whole. Standard output is dropped, while error messages
    // still reach the test log.
    std::string command = "\"" + GeneratorBinary().string() + "\" --out \"" + dir.string() + "\" > /dev/null";
    return std::system(command.c_str());
}

} // namespace handoff::contenttests
