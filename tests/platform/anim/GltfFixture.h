/*
 * Turns plain lists of nodes and animation clips into a glTF file on disk, so that a test can
 * state its input in code. The caller fills Node and Clip values, whose tracks name the nodes they
 * move, and a single call builds a tinygltf model from them and saves it. Key times and values go
 * through AddFloats into the model's one buffer, which has to exist before the first track is
 * added. Quat gives Euler angles in the component order that rotation tracks hold.
 */
#pragma once

// Small glTF files written by the tests themselves, through tinygltf's writer.

#include "platform/core/Math.h"

#include <tiny_gltf.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace anim_fixture {

struct Node {
    std::string name;
    // Index into the same node list, or negative for a root of the scene. A parent may come later
    // in the list than its child.
    int parent = -1;
    glm::vec3 translation{0.0f};
};

struct Track {
    // Matched against Node::name: the first node of that name is the target, and a name that no
    // node has gives the target -1.
    std::string node;
    std::string path; // "translation", "rotation" (values x, y, z, w) or "scale"
    // In ascending order, because the first and the last are written as the accessor's minimum and
    // maximum.
    std::vector<float> times;
    // One per key for linear tracks. For translation and scale only x, y and z are written.
    std::vector<glm::vec4> values;
    std::string interpolation = "LINEAR";
};

struct Clip {
    std::string name;
    std::vector<Track> tracks;
    std::vector<std::pair<float, std::string>> events;
};

// Appends the floats to buffer 0 and describes them with a new view and a new accessor, whose
// index it returns for a sampler to use. Only 4-byte floats are added, so offsets stay multiples
// of four, as glTF requires for float accessors.
inline int AddFloats(tinygltf::Model& m, const std::vector<float>& data, int type) {
    tinygltf::Buffer& buffer = m.buffers[0];
    size_t offset = buffer.data.size();
    buffer.data.resize(offset + data.size() * sizeof(float));
    std::memcpy(buffer.data.data() + offset, data.data(), data.size() * sizeof(float));
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = data.size() * sizeof(float);
    m.bufferViews.push_back(view);
    tinygltf::Accessor accessor;
    accessor.bufferView = static_cast<int>(m.bufferViews.size() - 1);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.type = type;
    // Six floats of type VEC3 make 6 / 3 = 2 elements. A type other than SCALAR and VEC3 counts as
    // four components.
    int components = type == TINYGLTF_TYPE_SCALAR ? 1 : type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
    accessor.count = data.size() / static_cast<size_t>(components);
    // glTF requires both bounds on a sampler's input. Key times are the only scalars stored here,
    // and in ascending order their ends are their extremes.
    if (type == TINYGLTF_TYPE_SCALAR && !data.empty()) {
        accessor.minValues = {data.front()};
        accessor.maxValues = {data.back()};
    }
    m.accessors.push_back(accessor);
    return static_cast<int>(m.accessors.size() - 1);
}

// Writes `file` (a .gltf with its buffer embedded) with these nodes and clips.
inline void WriteGltf(const std::filesystem::path& file, const std::vector<Node>& nodes,
                      const std::vector<Clip>& clips) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.buffers.resize(1);
    for (const Node& n : nodes) {
        tinygltf::Node node;
        node.name = n.name;
        if (n.translation != glm::vec3(0.0f))
            node.translation = {n.translation.x, n.translation.y, n.translation.z};
        m.nodes.push_back(node);
    }
    tinygltf::Scene scene;
    // A second pass, since a parent may follow its child in the list. glTF links parents to
    // children, so the index is turned round: parents {-1, 0, 0} give node 0 the children 1 and 2,
    // and the scene the root 0.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent >= 0)
            m.nodes[static_cast<size_t>(nodes[i].parent)].children.push_back(static_cast<int>(i));
        else
            scene.nodes.push_back(static_cast<int>(i));
    }
    m.scenes.push_back(scene);
    m.defaultScene = 0;
    auto nodeIndex = [&](const std::string& name) {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].name == name) return static_cast<int>(i);
        return -1;
    };
    for (const Clip& c : clips) {
        tinygltf::Animation anim;
        anim.name = c.name;
        for (const Track& t : c.tracks) {
            tinygltf::AnimationSampler sampler;
            sampler.input = AddFloats(m, t.times, TINYGLTF_TYPE_SCALAR);
            std::vector<float> flat;
            const bool rotation = t.path == "rotation";
            for (const glm::vec4& v : t.values) {
                flat.insert(flat.end(), {v.x, v.y, v.z});
                if (rotation) flat.push_back(v.w);
            }
            sampler.output = AddFloats(m, flat, rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3);
            sampler.interpolation = t.interpolation;
            anim.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = static_cast<int>(anim.samplers.size() - 1);
            channel.target_node = nodeIndex(t.node);
            channel.target_path = t.path;
            anim.channels.push_back(channel);
        }
        if (!c.events.empty()) {
            tinygltf::Value::Array events;
            for (const auto& [time, function] : c.events) {
                tinygltf::Value::Object e;
                e["time"] = tinygltf::Value(static_cast<double>(time));
                e["function"] = tinygltf::Value(function);
                events.push_back(tinygltf::Value(e));
            }
            tinygltf::Value::Object extras;
            extras["events"] = tinygltf::Value(events);
            anim.extras = tinygltf::Value(extras);
        }
        m.animations.push_back(anim);
    }
    tinygltf::TinyGLTF writer;
    // The flags in order: images not embedded, buffer embedded, indented output, text instead of
    // binary.
    writer.WriteGltfSceneToFile(&m, file.string(), false, true, true, false);
}

// Returns x, y, z, w, the order glTF stores; glm's own quaternion constructor takes w first.
inline glm::vec4 Quat(const glm::vec3& eulerDegrees) {
    glm::quat q = engine::QuatFromEuler(eulerDegrees);
    return {q.x, q.y, q.z, q.w};
}

} // namespace anim_fixture
