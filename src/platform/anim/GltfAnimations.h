#pragma once

#include "platform/anim/AnimationClip.h"
#include "platform/core/Math.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One node of a glTF model, with its rest pose (the pose a clip that does not animate it
// leaves it in).
struct GltfNodeInfo {
    std::string name;
    int parent = -1; // index into the node list, -1 for a root
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// The node tree and the animations of one glTF 2.0 file. Clips animate nodes by name
// (the model is a hierarchy of rigid parts); positions are engine coordinates, read as
// they are stored.
struct GltfAnimationSet {
    std::string file;
    std::vector<GltfNodeInfo> nodes;
    std::vector<std::shared_ptr<const AnimationClip>> clips;

    // The clip of that name, or nullptr.
    std::shared_ptr<const AnimationClip> FindClip(std::string_view name) const;
};

// Reads a .gltf (with its .bin) or .glb file: nodes, and every animation as a clip of node
// tracks (translation, rotation, scale; LINEAR or STEP) with the events listed in the
// animation's extras: {"events": [{"time": 0.42, "function": "OnThrowAnimCompleted"}]}.
// Images are not decoded. On a file that breaks the format (or uses what is not supported:
// cubic splines, morph weights, sparse accessors) returns nullptr and sets `error` to the
// file, the animation, the channel and what was expected.
// A current compact form beside the file (see CompactModel.h) is read in its place.
std::shared_ptr<const GltfAnimationSet> LoadGltfAnimations(const std::filesystem::path& file,
                                                           std::string* error);
// The same from the glTF itself, whatever lies beside it.
std::shared_ptr<const GltfAnimationSet> LoadAnimationsFromGltf(const std::filesystem::path& file,
                                                               std::string* error);

} // namespace engine
