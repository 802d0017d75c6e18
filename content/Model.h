#pragma once

// The in-memory form of one generated model: a node tree of rigid parts, each part with its own
// flat-shaded mesh, and keyframed clips on those nodes. GltfWriter turns it into a .gltf/.bin pair.
//
// Coordinates are the engine's own: left-handed, x right, y up, z forward. The writer stores
// them unchanged, so the engine's loader reads positions, normals and rotations as they are.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <map>
#include <string>
#include <vector>

namespace content {

// One flat polygon (convex, wound clockwise when seen from outside in the engine's left-handed
// view, so that cross(b - a, c - a) points outward), drawn in one colour slot.
struct Face {
    std::vector<glm::vec3> corners;
    int slot = 1;
};

struct Mesh {
    std::vector<Face> faces;
    bool Empty() const { return faces.empty(); }
};

struct Node {
    std::string name;
    int parent = -1;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    Mesh mesh;
};

enum class ChannelPath { Translation, Rotation, Scale };

// Samples of one node property at the clip's key times; rotations are (x, y, z, w).
struct Channel {
    int node = -1;
    ChannelPath path = ChannelPath::Rotation;
    std::vector<glm::vec4> values;
};

// A named operation the animator calls on the character's components when the clip passes `time`.
struct ClipEvent {
    float time = 0.0f;
    std::string function;
};

struct Clip {
    std::string name;
    std::vector<float> times;
    std::vector<Channel> channels;
    std::vector<ClipEvent> events;
    float Duration() const { return times.empty() ? 0.0f : times.back(); }
};

struct Model {
    std::string name;
    std::vector<Node> nodes;
    std::vector<Clip> clips;
    // Default colour of each slot used by the model, as an sRGB triple; the writer stores it linear.
    std::map<int, glm::vec3> slotColours;

    int AddNode(const std::string& name, int parent, glm::vec3 translation, Mesh mesh = {});
    int Find(const std::string& name) const;
};

} // namespace content
