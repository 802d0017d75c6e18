#pragma once

#include "platform/core/Math.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One drawable part of a mesh: flat-shaded triangles of one material. Positions and normals
// are in the node's space, engine coordinates as stored; front faces are clockwise.
struct MeshPrimitive {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<uint32_t> indices;
    int colorSlot = 1;                 // 1..9: which _ColorN this part takes
    glm::vec4 baseColor{1.0f};         // the material's colour, used when nothing overrides the slot
};

struct ModelMesh {
    std::string name;
    std::vector<MeshPrimitive> primitives;
};

struct ModelNode {
    std::string name;
    int parent = -1; // index into nodes, -1 for a root
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int mesh = -1; // index into meshes, -1 for an empty node
};

// The nodes and meshes of one glTF 2.0 model, loaded once and shared by every instance.
// Images are not decoded: our models colour their parts through material slots.
struct ModelAsset {
    std::string path; // asset path ("Models/Hero.gltf")
    std::string file;
    std::vector<ModelNode> nodes; // parents before children
    std::vector<ModelMesh> meshes;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f}; // of all meshes at rest, in model space

    // A model by asset path, cached. A file that breaks the format (or whose buffers lie
    // about their lengths, or whose uri leaves the assets folder) gives nullptr and a log
    // line naming the file, the element and what was expected.
    static std::shared_ptr<const ModelAsset> Load(std::string_view assetPath);
    // Reads a model from a file already resolved (tools and the fuzzer use it directly): its
    // compact form when a current one lies beside it (see CompactModel.h), else the glTF.
    static std::shared_ptr<const ModelAsset> LoadFile(const std::string& file, const std::string& assetPath,
                                                      std::string* error);
    // Parses the glTF itself, whatever lies beside it.
    static std::shared_ptr<const ModelAsset> LoadGltf(const std::string& file, const std::string& assetPath,
                                                      std::string* error);
    static void ClearCache();

    // The renderer keeps a model's triangles on the GPU and then drops them here (the positions,
    // normals and indices of every mesh; names, slots and colours stay). Only the drawing thread
    // calls it, and after the load nothing but the renderer reads a shared model's vertex data.
    void DropVertexData() const;
    bool HasVertexData() const { return !vertexDataDropped; }
    // The model read again from its file, vertex data and all; nullptr, with a log line naming the
    // file, when it no longer reads.
    std::shared_ptr<const ModelAsset> ReadAgain() const;

private:
    mutable bool vertexDataDropped = false;
};

} // namespace engine
