/*
 * Turns a model into a glTF 2.0 JSON document and one binary buffer. WriteGltf builds the
 * materials first, because meshes refer to them by index, then the nodes with their meshes, then
 * the animations. Meshes and animations append their numbers to one shared BufferBuilder and keep
 * the accessor indices it returns. The views and the byte count go into the document after the
 * last append. Both files are opened only at the end, so a model rejected with logic_error writes
 * nothing.
 */
#include "GltfWriter.h"

#include "MeshBuilder.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace content {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Decimal rounding for the numbers that go into the JSON text, so that it reads cleanly: to a
// multiple of 1 / scale, divided last so that 0.42 is written as 0.42.
double Decimal(double v, double scale) {
    // For example, 0.123456 at scale 1e4 becomes round(1234.56) / 1e4 = 0.1235.
    double r = std::round(v * scale) / scale;
    return r == 0.0 ? 0.0 : r; // no "-0.0"
}

// Gathers the binary data together with the JSON that describes it. A returned index is a position
// in `views` or `accessors`, so entries must not be removed or reordered once the document refers
// to them.
class BufferBuilder {
public:
    // Appends raw bytes as a new buffer view, 4-byte aligned; returns the view index.
    int AddView(const void* data, size_t size, int target) {
        // Padding goes in before the data, so that floats start on a multiple of 4 as glTF
        // requires. After 6 bytes of 16-bit indices, two zeros are added and the next view starts
        // at byte 8.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        Json view;
        view["buffer"] = 0;
        // Read after the padding and before the insert; at any other moment it would not be the
        // start of this data.
        view["byteOffset"] = bytes.size();
        view["byteLength"] = size;
        // Animation data passes 0 and omits the field, since a target describes only vertex and
        // index data.
        if (target != 0) view["target"] = target;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        views.push_back(view);
        return static_cast<int>(views.size()) - 1;
    }

    // `values` is flat, so its size must be a multiple of `components`: 12 floats with 3
    // components give a count of 4. `components` also indexes `types` and must be 1 to 4. With
    // bounds, `values` must hold at least one element, because the first one seeds the minimum and
    // maximum.
    int AddFloatAccessor(const std::vector<float>& values, int components, int target, bool withBounds) {
        int view = AddView(values.data(), values.size() * sizeof(float), target);
        const char* types[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        Json acc;
        acc["bufferView"] = view;
        acc["componentType"] = kFloat;
        acc["count"] = values.size() / components;
        acc["type"] = types[components];
        if (withBounds) {
            Json lo = Json::array(), hi = Json::array();
            for (int c = 0; c < components; ++c) {
                float mn = values[c], mx = values[c];
                // Strides through one component at a time: for VEC3, c = 1 visits values 1, 4, 7
                // and so on.
                for (size_t i = c; i < values.size(); i += components) {
                    mn = std::min(mn, values[i]);
                    mx = std::max(mx, values[i]);
                }
                lo.push_back(mn);
                hi.push_back(mx);
            }
            acc["min"] = lo;
            acc["max"] = hi;
        }
        accessors.push_back(acc);
        return static_cast<int>(accessors.size()) - 1;
    }

    int AddIndexAccessor(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
        int view;
        int componentType;
        // Indices must be below vertexCount, so with 65535 vertices the largest is 65534. The
        // value 65535 is the primitive restart marker, which glTF forbids as an index, so 65536
        // vertices already need 32 bits.
        if (vertexCount <= 65535) {
            std::vector<uint16_t> narrow(indices.begin(), indices.end());
            view = AddView(narrow.data(), narrow.size() * sizeof(uint16_t), kElementArrayBuffer);
            componentType = kUnsignedShort;
        } else {
            view = AddView(indices.data(), indices.size() * sizeof(uint32_t), kElementArrayBuffer);
            componentType = kUnsignedInt;
        }
        Json acc;
        acc["bufferView"] = view;
        acc["componentType"] = componentType;
        acc["count"] = indices.size();
        acc["type"] = "SCALAR";
        accessors.push_back(acc);
        return static_cast<int>(accessors.size()) - 1;
    }

    std::vector<uint8_t> bytes;
    Json views = Json::array();
    Json accessors = Json::array();
};

Json Vec(glm::vec3 v, double scale) {
    return Json::array({Decimal(v.x, scale), Decimal(v.y, scale), Decimal(v.z, scale)});
}

// A glTF primitive has a single material, so the faces are split by colour slot. The ordered map
// makes the primitives follow ascending slot numbers, which keeps the output repeatable. The face
// pointers refer into `mesh` and are used only during this call.
Json MeshJson(const Mesh& mesh, const std::string& name, BufferBuilder& buffer,
              const std::map<int, int>& materialOfSlot) {
    std::map<int, std::vector<const Face*>> bySlot;
    for (const Face& f : mesh.faces)
        bySlot[f.slot].push_back(&f);
    Json primitives = Json::array();
    for (const auto& [slot, faces] : bySlot) {
        std::vector<float> positions, normals;
        std::vector<uint32_t> indices;
        for (const Face* f : faces) {
            // Corners are not shared between faces, so each can carry its own face's normal and
            // the surface is shaded flat.
            glm::vec3 n = FaceNormal(f->corners);
            // Taken before the corners are added, so it is the index of this face's first vertex.
            auto base = static_cast<uint32_t>(positions.size() / 3);
            for (const glm::vec3& c : f->corners) {
                positions.insert(positions.end(), {Quantize(c.x), Quantize(c.y), Quantize(c.z)});
                normals.insert(normals.end(), {Quantize(n.x), Quantize(n.y), Quantize(n.z)});
            }
            // Fans out from the first corner and keeps the winding, which suits convex faces. A
            // quad with base 8 gives 8, 9, 10 and 8, 10, 11.
            for (uint32_t i = 1; i + 1 < f->corners.size(); ++i)
                indices.insert(indices.end(), {base, base + i, base + i + 1});
        }
        Json prim;
        Json attributes;
        attributes["POSITION"] = buffer.AddFloatAccessor(positions, 3, kArrayBuffer, true);
        attributes["NORMAL"] = buffer.AddFloatAccessor(normals, 3, kArrayBuffer, false);
        prim["attributes"] = attributes;
        prim["indices"] = buffer.AddIndexAccessor(indices, static_cast<uint32_t>(positions.size() / 3));
        prim["material"] = materialOfSlot.at(slot);
        prim["mode"] = 4;
        primitives.push_back(prim);
    }
    Json out;
    out["name"] = name;
    out["primitives"] = primitives;
    return out;
}

} // namespace

float Quantize(float v) {
    // Dividing by a power of two adds no rounding of its own. For example, 0.1 becomes 6554 /
    // 65536, about 0.100006. The next line turns -0 into +0 so that both zeros are stored as the
    // same bytes.
    float r = std::round(v * 65536.0f) / 65536.0f;
    return r == 0.0f ? 0.0f : r;
}

float SrgbToLinear(float c) {
    // The curve is a straight line near black and a power above it; 0.5 gives about 0.214.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

void WriteGltf(const Model& model, const std::filesystem::path& dir) {
    BufferBuilder buffer;
    Json doc;
    Json asset;
    asset["version"] = "2.0";
    asset["generator"] = "Handoff content generator";
    asset["extras"] = {
        {"coordinates", "engine space: left-handed, x right, y up, z forward; stored unchanged"},
        {"frontFace", "clockwise in the left-handed view (normal = cross(b - a, c - a))"}};
    doc["asset"] = asset;
    doc["scene"] = 0;

    // Materials: one per colour slot the model uses, in slot order.
    std::map<int, int> materialOfSlot;
    Json materials = Json::array();
    for (const auto& [slot, srgb] : model.slotColours) {
        Json m;
        m["name"] = "Color" + std::to_string(slot);
        Json pbr;
        pbr["baseColorFactor"] = {Decimal(SrgbToLinear(srgb.r), 1e4), Decimal(SrgbToLinear(srgb.g), 1e4),
                                  Decimal(SrgbToLinear(srgb.b), 1e4), 1.0};
        pbr["metallicFactor"] = 0.0;
        pbr["roughnessFactor"] = 0.85;
        m["pbrMetallicRoughness"] = pbr;
        m["extras"] = {{"colorSlot", slot}};
        // Slot numbers may have gaps but material indices do not: slots 2 and 5 become materials 0
        // and 1. The size is read before the push, so it is the new material's index.
        materialOfSlot[slot] = static_cast<int>(materials.size());
        materials.push_back(m);
    }
    // Runs before any mesh is built, so that MeshJson finds a material for each slot and the error
    // can name the node.
    for (const Node& n : model.nodes)
        for (const Face& f : n.mesh.faces)
            if (!materialOfSlot.count(f.slot))
                throw std::logic_error(model.name + ": node " + n.name + " uses slot " +
                                       std::to_string(f.slot) + " without a colour");

    Json nodes = Json::array();
    Json meshes = Json::array();
    Json roots = Json::array();
    // One node is pushed per pass, with or without a mesh, so glTF node indices equal positions in
    // model.nodes. Child lists, roots and channel targets rely on this and use those positions
    // unchanged.
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const Node& n = model.nodes[i];
        Json node;
        node["name"] = n.name;
        Json children = Json::array();
        // The model stores parents while glTF stores children, so each node searches the whole
        // list. An empty child list is left out because glTF does not allow one.
        for (size_t c = 0; c < model.nodes.size(); ++c)
            if (model.nodes[c].parent == static_cast<int>(i)) children.push_back(c);
        if (!children.empty()) node["children"] = children;
        if (!n.mesh.Empty()) {
            node["mesh"] = meshes.size();
            meshes.push_back(MeshJson(n.mesh, n.name, buffer, materialOfSlot));
        }
        glm::quat r = glm::normalize(n.rotation);
        // A quaternion and its negative are the same rotation, so w near 1 or -1 both mean no
        // rotation. Omitted rotation, scale and translation fall back to glTF's identity defaults.
        if (std::fabs(r.w) < 1.0f - 1e-7f)
            node["rotation"] = {Decimal(r.x, 1e6), Decimal(r.y, 1e6), Decimal(r.z, 1e6), Decimal(r.w, 1e6)};
        if (n.scale != glm::vec3(1.0f)) node["scale"] = Vec(n.scale, 1e4);
        if (n.translation != glm::vec3(0.0f)) node["translation"] = Vec(n.translation, 1e4);
        nodes.push_back(node);
        if (n.parent < 0) roots.push_back(i);
    }

    Json animations = Json::array();
    for (const Clip& clip : model.clips) {
        std::vector<float> times;
        // Rounded before the bounds are taken, so that the minimum and maximum match the stored
        // floats.
        for (float t : clip.times)
            times.push_back(Quantize(t));
        // The clip's channels share this one time accessor; glTF requires bounds on it.
        int input = buffer.AddFloatAccessor(times, 1, 0, true);
        Json channels = Json::array(), samplers = Json::array();
        for (const Channel& ch : clip.channels) {
            // Sample k of the output belongs to time k of the shared input, so the counts must
            // agree.
            if (ch.values.size() != times.size())
                throw std::logic_error(model.name + "/" + clip.name +
                                       ": a channel's sample count differs from its times");
            int components = ch.path == ChannelPath::Rotation ? 4 : 3;
            std::vector<float> values;
            // Values are vec4 for each path; translation and scale drop the fourth component.
            for (const glm::vec4& v : ch.values)
                for (int c = 0; c < components; ++c)
                    values.push_back(Quantize(v[c]));
            Json sampler;
            sampler["input"] = input;
            sampler["interpolation"] = "LINEAR";
            sampler["output"] = buffer.AddFloatAccessor(values, components, 0, false);
            Json channel;
            // Sampler indices count within this animation, not across the document.
            channel["sampler"] = samplers.size();
            const char* path = ch.path == ChannelPath::Rotation      ? "rotation"
                               : ch.path == ChannelPath::Translation ? "translation"
                                                                     : "scale";
            channel["target"] = {{"node", ch.node}, {"path", path}};
            samplers.push_back(sampler);
            channels.push_back(channel);
        }
        Json anim;
        anim["name"] = clip.name;
        anim["channels"] = channels;
        anim["samplers"] = samplers;
        Json events = Json::array();
        for (const ClipEvent& e : clip.events)
            events.push_back({{"time", Decimal(e.time, 1e4)}, {"function", e.function}});
        // Core glTF has no animation events, so they travel in the extras.
        anim["extras"] = {{"events", events}};
        animations.push_back(anim);
    }

    Json scene;
    scene["name"] = model.name;
    scene["nodes"] = roots;
    doc["scenes"] = Json::array({scene});
    doc["nodes"] = nodes;
    if (!meshes.empty()) doc["meshes"] = meshes;
    doc["materials"] = materials;
    if (!animations.empty()) doc["animations"] = animations;
    doc["accessors"] = buffer.accessors;
    doc["bufferViews"] = buffer.views;
    // Must come before byteLength is recorded, so that the length includes the tail padding.
    while (buffer.bytes.size() % 4 != 0)
        buffer.bytes.push_back(0);
    doc["buffers"] = Json::array({{{"byteLength", buffer.bytes.size()}, {"uri", model.name + ".bin"}}});

    std::filesystem::create_directories(dir);
    std::ofstream bin(dir / (model.name + ".bin"), std::ios::binary);
    bin.write(reinterpret_cast<const char*>(buffer.bytes.data()),
              static_cast<std::streamsize>(buffer.bytes.size()));
    // Binary mode keeps line ends the same on each platform.
    std::ofstream text(dir / (model.name + ".gltf"), std::ios::binary);
    text << doc.dump(1) << '\n';
    // These streams record failures instead of throwing, so both are checked here. One file may
    // already have been written when this throws.
    if (!bin || !text) throw std::runtime_error("cannot write " + (dir / model.name).string());
}

} // namespace content
