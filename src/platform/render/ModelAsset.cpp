/*
 * Loads models from disk, checks them and shares them by asset path. Load looks in a cache guarded
 * by a mutex, and on a miss resolves the path and calls LoadFile, which takes a compact copy if
 * one can be read and otherwise goes through LoadGltf. There a Reader turns the parsed glTF into
 * meshes, nodes and bounds, and throws ContentError at the first thing it cannot accept; LoadGltf
 * turns that into a null result with a message. A loaded asset can later give up its vertex data
 * and be read from disk again when that is needed.
 */
#include "platform/render/ModelAsset.h"

#include "platform/Log.h"
#include "platform/core/Errors.h"
#include "platform/resources/CompactModel.h"
#include "platform/resources/GltfFile.h"
#include "platform/resources/Resources.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>

namespace engine {
namespace {

// Converts one parsed glTF model into a ModelAsset. It keeps a reference to the model, so the
// model must outlive it.
class Reader {
public:
    Reader(const tinygltf::Model& model, std::string file) : model(model), file(std::move(file)) {}

    // Meshes come first because ReadNodes checks mesh indices against them, and the bounds need
    // both. Meshes keep the order of the file, so a node's mesh index can be used unchanged.
    void Read(ModelAsset& asset) {
        for (size_t m = 0; m < model.meshes.size(); ++m) asset.meshes.push_back(ReadMesh(m));
        ReadNodes(asset);
        ComputeBounds(asset);
    }

private:
    // Ends the whole read: the exception carries the file, the place inside it and the reason up
    // to LoadGltf.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw ContentError(file + ": " + where + ": " + what);
    }

    template <class T>
    const T& At(const std::vector<T>& list, int index, const std::string& where, const char* what) const {
        // A missing reference is -1 in tinygltf, so it fails here just like an index past the end.
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            Fail(where, std::string("expected ") + what + " index, got " + std::to_string(index));
        return list[static_cast<size_t>(index)];
    }

    // The bytes of accessor `index`, checked against its view and buffer.
    struct Span {
        // Points into the model's own buffer and is valid only as long as the model is.
        const unsigned char* data;
        // Bytes from the start of one element to the start of the next.
        size_t stride;
        size_t count;
        int componentType;
    };
    // Follows the chain from accessor to buffer view to buffer and proves that every element lies
    // inside the real data. Callers can then step through the span without further checks.
    Span Access(int index, int components, const std::string& where) const {
        const tinygltf::Accessor& a = At(model.accessors, index, where, "an accessor");
        if (a.sparse.isSparse) Fail(where, "sparse accessors are not supported");
        if (tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type)) != components)
            Fail(where, "expected " + std::to_string(components) + " components per element");
        const tinygltf::BufferView& view = At(model.bufferViews, a.bufferView, where, "a buffer view");
        const tinygltf::Buffer& buffer = At(model.buffers, view.buffer, where, "a buffer");
        int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (componentSize <= 0) Fail(where, "unknown component type " + std::to_string(a.componentType));
        size_t elementSize = static_cast<size_t>(componentSize) * static_cast<size_t>(components);
        // A stride of 0 means the elements are packed: three floats take 12 bytes each.
        size_t stride = view.byteStride > 0 ? view.byteStride : elementSize;
        if (stride < elementSize) Fail(where, "the buffer view's stride is shorter than one element");
        // Lengths in the file may lie: check every sum against the real buffer, without overflow.
        if (view.byteOffset > buffer.data.size() || view.byteLength > buffer.data.size() - view.byteOffset)
            Fail(where, "the buffer view reaches past the end of its buffer");
        // Tested before the subtraction below, which would otherwise wrap round to a huge size.
        if (a.byteOffset > view.byteLength) Fail(where, "the accessor starts past the end of its buffer view");
        size_t available = view.byteLength - a.byteOffset;
        // With a count of 0 the term count - 1 would wrap, and there is nothing to check.
        if (a.count > 0) {
            // Makes sure that the product and sum in the next test fit into size_t.
            if (a.count - 1 > (std::numeric_limits<size_t>::max() - elementSize) / stride)
                Fail(where, "the accessor's count is too large");
            // The last element needs its own bytes but no full stride: 10 elements of 12 bytes at
            // stride 16 take 16 * 9 + 12 = 156 bytes, not 160.
            if (stride * (a.count - 1) + elementSize > available)
                Fail(where, "the accessor reaches past the end of its buffer view");
        }
        return {buffer.data.data() + view.byteOffset + a.byteOffset, stride, a.count, a.componentType};
    }

    std::vector<glm::vec3> ReadVec3(int index, const std::string& where) const {
        Span s = Access(index, 3, where);
        if (s.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) Fail(where, "expected float components");
        std::vector<glm::vec3> out(s.count);
        for (size_t i = 0; i < s.count; ++i) {
            // Copied bytewise, since the file's data need not be aligned for floats.
            std::memcpy(&out[i], s.data + i * s.stride, sizeof(glm::vec3));
            // A single NaN or infinity would spread into normals and bounds.
            if (!std::isfinite(out[i].x) || !std::isfinite(out[i].y) || !std::isfinite(out[i].z))
                Fail(where, "expected finite numbers");
        }
        return out;
    }

    // Widens the three index types to 32 bits. Each index is checked against the vertex count, so
    // later code can use it on the positions directly.
    std::vector<uint32_t> ReadIndices(int index, size_t vertexCount, const std::string& where) const {
        Span s = Access(index, 1, where);
        std::vector<uint32_t> out(s.count);
        for (size_t i = 0; i < s.count; ++i) {
            const unsigned char* p = s.data + i * s.stride;
            uint32_t v = 0;
            switch (s.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = *p; break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, p, sizeof u);
                v = u;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&v, p, sizeof v); break;
            default: Fail(where, "expected unsigned integer indices");
            }
            if (v >= vertexCount) Fail(where, "index " + std::to_string(v) + " is past the last vertex");
            out[i] = v;
        }
        if (out.size() % 3 != 0) Fail(where, "expected whole triangles");
        return out;
    }

    ModelMesh ReadMesh(size_t m) {
        const tinygltf::Mesh& mesh = model.meshes[m];
        ModelMesh out;
        out.name = mesh.name;
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            const tinygltf::Primitive& prim = mesh.primitives[p];
            std::string where = "meshes[" + std::to_string(m) + "].primitives[" + std::to_string(p) + "]";
            // Besides triangles, -1 is accepted, which is tinygltf's value for a mode that was not
            // set.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) Fail(where, "expected triangles");
            auto position = prim.attributes.find("POSITION");
            if (position == prim.attributes.end()) Fail(where, "expected a POSITION attribute");
            MeshPrimitive part;
            part.positions = ReadVec3(position->second, where + ".POSITION");
            auto normal = prim.attributes.find("NORMAL");
            if (normal != prim.attributes.end()) {
                part.normals = ReadVec3(normal->second, where + ".NORMAL");
                if (part.normals.size() != part.positions.size()) Fail(where, "expected one normal per position");
            }
            if (prim.indices >= 0) {
                part.indices = ReadIndices(prim.indices, part.positions.size(), where + ".indices");
            } else {
                if (part.positions.size() % 3 != 0) Fail(where, "expected whole triangles");
                // Without indices each three vertices in a row form a triangle. Writing out 0, 1,
                // 2 and so on gives every primitive indices, which ComputeFlatNormals and the
                // drawing of triangles rely on.
                for (uint32_t i = 0; i < part.positions.size(); ++i) part.indices.push_back(i);
            }
            // Comes after the indices are filled, because the normals are worked out from them.
            if (part.normals.empty()) ComputeFlatNormals(part);
            if (prim.material >= 0) {
                const tinygltf::Material& mat = At(model.materials, prim.material, where, "a material");
                const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
                // Any other length leaves the primitive's default colour in place.
                if (f.size() == 4)
                    part.baseColor = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                                      static_cast<float>(f[3])};
                part.colorSlot = SlotOf(mat);
            }
            out.primitives.push_back(std::move(part));
        }
        return out;
    }

    // The extras win over the material's name, and a number outside 1..9 counts as absent:
    // colorSlot 12 on a material named "Color3" gives 3. With neither, the slot is 1.
    static int SlotOf(const tinygltf::Material& mat) {
        if (mat.extras.IsObject() && mat.extras.Has("colorSlot") && mat.extras.Get("colorSlot").IsInt()) {
            int slot = mat.extras.Get("colorSlot").Get<int>();
            if (slot >= 1 && slot <= 9) return slot;
        }
        // "Color4" names slot 4.
        if (mat.name.size() == 6 && mat.name.rfind("Color", 0) == 0 && mat.name[5] >= '1' && mat.name[5] <= '9')
            return mat.name[5] - '0';
        return 1;
    }

    static void ComputeFlatNormals(MeshPrimitive& part) {
        // Gives vertices that no triangle uses a valid normal too.
        part.normals.assign(part.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
        for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
            glm::vec3 a = part.positions[part.indices[i]], b = part.positions[part.indices[i + 1]],
                      c = part.positions[part.indices[i + 2]];
            glm::vec3 n = glm::cross(b - a, c - a);
            if (glm::length(n) > 1e-12f) n = glm::normalize(n);
            // A vertex shared by several triangles keeps the normal of the last one.
            for (int k = 0; k < 3; ++k) part.normals[part.indices[i + static_cast<size_t>(k)]] = n;
        }
    }

    // Checks that the nodes form proper trees and writes them so that a parent stands before its
    // children. ModelInstance::Build and ComputeBounds both depend on that order, as they look up
    // the parent's result in a single pass.
    void ReadNodes(ModelAsset& asset) {
        const size_t count = model.nodes.size();
        std::vector<int> parent(count, -1);
        for (size_t i = 0; i < count; ++i)
            for (int child : model.nodes[i].children) {
                std::string where = "nodes[" + std::to_string(i) + "].children";
                if (child < 0 || static_cast<size_t>(child) >= count)
                    Fail(where, "expected node indices, got " + std::to_string(child));
                // With one parent at most, a node can be reached by one path only, so the walk
                // below visits none twice and comes to an end.
                if (parent[static_cast<size_t>(child)] != -1 || static_cast<size_t>(child) == i)
                    Fail(where, "node " + std::to_string(child) + " has more than one parent");
                parent[static_cast<size_t>(child)] = static_cast<int>(i);
            }
        // Order parents before children (breadth first from the roots); a cycle leaves nodes unvisited.
        std::vector<int> order;
        for (size_t i = 0; i < count; ++i)
            if (parent[i] == -1) order.push_back(static_cast<int>(i));
        // The list grows while it is walked, so it is read by index and its size is asked anew
        // each time.
        for (size_t k = 0; k < order.size(); ++k)
            for (int child : model.nodes[static_cast<size_t>(order[k])].children) order.push_back(child);
        // Nodes in a cycle all have a parent, so no root leads to them. Two nodes that name each
        // other leave the order empty, and 0 differs from 2.
        if (order.size() != count) Fail("nodes", "the node tree has a cycle");
        // Maps a node's place in the file to its place in the order. If node 1 is the root and
        // node 0 its child, the order is 1, 0, and node 0 is stored second with parent 0.
        std::vector<int> newIndex(count, -1);
        for (size_t k = 0; k < order.size(); ++k) newIndex[static_cast<size_t>(order[k])] = static_cast<int>(k);
        for (int original : order) {
            const tinygltf::Node& n = model.nodes[static_cast<size_t>(original)];
            ModelNode node;
            // An unnamed node is named after its index in the file, so the name does not depend on
            // the new order.
            node.name = n.name.empty() ? "node" + std::to_string(original) : n.name;
            node.parent = parent[static_cast<size_t>(original)] < 0 ? -1 : newIndex[static_cast<size_t>(parent[static_cast<size_t>(original)])];
            if (n.mesh >= 0) {
                if (static_cast<size_t>(n.mesh) >= asset.meshes.size())
                    Fail("nodes[" + std::to_string(original) + "].mesh", "expected a mesh index");
                node.mesh = n.mesh;
            }
            // Translation, rotation and scale are each optional; a missing one leaves the default
            // of ModelNode.
            if (n.translation.size() == 3)
                node.position = {static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                                 static_cast<float>(n.translation[2])};
            if (n.rotation.size() == 4)
                node.rotation = glm::normalize(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                                         static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
            if (n.scale.size() == 3)
                node.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
            asset.nodes.push_back(std::move(node));
        }
    }

    // Finds the box around all vertices in the rest pose, in the space of the model's roots. A
    // mesh used by several nodes counts at each of them.
    static void ComputeBounds(ModelAsset& asset) {
        std::vector<glm::mat4> world(asset.nodes.size(), glm::mat4(1.0f));
        bool any = false;
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (size_t i = 0; i < asset.nodes.size(); ++i) {
            const ModelNode& n = asset.nodes[i];
            // Read from the right: a vertex is scaled, then turned, then moved.
            glm::mat4 local = glm::translate(glm::mat4(1.0f), n.position) * glm::mat4_cast(n.rotation) *
                              glm::scale(glm::mat4(1.0f), n.scale);
            // The parent's matrix is already final, since parents come earlier in the list.
            world[i] = n.parent >= 0 ? world[static_cast<size_t>(n.parent)] * local : local;
            if (n.mesh < 0) continue;
            for (const MeshPrimitive& p : asset.meshes[static_cast<size_t>(n.mesh)].primitives)
                for (const glm::vec3& v : p.positions) {
                    glm::vec3 w = glm::vec3(world[i] * glm::vec4(v, 1.0f));
                    lo = glm::min(lo, w);
                    hi = glm::max(hi, w);
                    any = true;
                }
        }
        // A model without vertices keeps its default bounds instead of the inside-out starting
        // values.
        if (any) {
            asset.boundsMin = lo;
            asset.boundsMax = hi;
        }
    }

    const tinygltf::Model& model;
    std::string file;
};

// Created on first use, so it is ready even if something loads a model during static
// initialisation.
std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keyed by the asset path as the caller gave it. Every access needs CacheMutex held. The
// transparent comparison allows lookups by string_view without building a string.
std::map<std::string, std::shared_ptr<const ModelAsset>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const ModelAsset>, std::less<>> cache;
    return cache;
}

} // namespace

std::shared_ptr<const ModelAsset> ModelAsset::LoadFile(const std::string& file, const std::string& assetPath,
                                                       std::string* error) {
    if (std::shared_ptr<const CompactModel> compact = ReadCompactModelBeside(file)) {
        // A copy, because the path and file set below belong to this load and the compact model is
        // const.
        auto asset = std::make_shared<ModelAsset>(compact->model);
        asset->path = assetPath;
        asset->file = file;
        return asset;
    }
    return LoadGltf(file, assetPath, error);
}

// Returns null on failure and fills `error` if one was given. Only ContentError is caught; other
// exceptions pass on to the caller.
std::shared_ptr<const ModelAsset> ModelAsset::LoadGltf(const std::string& file, const std::string& assetPath,
                                                       std::string* error) {
    std::string err;
    std::shared_ptr<const tinygltf::Model> model = ReadGltfModel(file, err);
    if (!model) {
        if (error) *error = err;
        return nullptr;
    }
    auto asset = std::make_shared<ModelAsset>();
    asset->path = assetPath;
    asset->file = file;
    try {
        Reader(*model, file).Read(*asset);
    } catch (const ContentError& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return asset;
}

std::shared_ptr<const ModelAsset> ModelAsset::Load(std::string_view assetPath) {
    {
        // The block ends the lock before the file is read. Other lookups do not wait for the disk,
        // and the second lock further down would hang on this mutex if it were still held.
        std::lock_guard lock(CacheMutex());
        auto it = Cache().find(assetPath);
        if (it != Cache().end()) return it->second;
    }
    std::string error;
    auto file = Resources::Resolve(assetPath, &error);
    if (!file) {
        Log::Write("Model load failed: " + error);
        return nullptr;
    }
    std::shared_ptr<const ModelAsset> asset = LoadFile(file->string(), std::string(assetPath), &error);
    if (!asset) {
        Log::Write("Model load failed: " + error);
        return nullptr;
    }
    std::lock_guard lock(CacheMutex());
    // Only successful loads are stored, so a model that failed is tried again on the next call.
    Cache()[std::string(assetPath)] = asset;
    return asset;
}

void ModelAsset::DropVertexData() const {
    // Every model is made as a ModelAsset and only then shared as const, so changing it is sound;
    // what goes is read by nobody but the renderer once the model is loaded.
    auto& self = const_cast<ModelAsset&>(*this);
    // Nodes, names, slots, colours and bounds stay. The asset is shared, so the data is gone for
    // all its holders, the cache included.
    for (ModelMesh& mesh : self.meshes)
        for (MeshPrimitive& prim : mesh.primitives) {
            // Swapping with an empty vector releases the memory, whereas clear() would keep the
            // capacity.
            std::vector<glm::vec3>().swap(prim.positions);
            std::vector<glm::vec3>().swap(prim.normals);
            std::vector<uint32_t>().swap(prim.indices);
        }
    vertexDataDropped = true;
}

std::shared_ptr<const ModelAsset> ModelAsset::ReadAgain() const {
    // This text is logged if the asset has no file; otherwise a failing LoadFile replaces it.
    std::string error = file + ": no file to read it from";
    // Goes to LoadFile and not to Load, as the cache could hand back the very asset whose data was
    // dropped. The new copy is not cached and lives as long as the caller holds it.
    std::shared_ptr<const ModelAsset> again = file.empty() ? nullptr : LoadFile(file, path, &error);
    if (!again) Log::Write("Model not read again for drawing: " + error);
    return again;
}

// Assets still in use survive through their holders' pointers; the next Load of a path reads the
// file anew.
void ModelAsset::ClearCache() {
    std::lock_guard lock(CacheMutex());
    Cache().clear();
}

} // namespace engine
