#pragma once

#include "platform/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What a track animates on its node.
enum class TrackProperty {
    Position, // local position
    Rotation, // local rotation
    Scale,    // local scale
    Float,    // a named float of a component on the node (a widget's "opacity"); see AnimatableProperties
};

enum class Interpolation {
    Linear, // straight lines between keys (rotations along the shorter arc)
    Step,   // each key holds until the next
};

// Keyframes of one property of one node. `node` names the node: "" is the animator's own
// node, a path with '/' is resolved from it, a plain name is the first node of that name
// below it. Values are stored as vec4: xyz for positions and scales, xyzw for rotations,
// x for floats.
struct NodeTrack {
    std::string node;
    TrackProperty property = TrackProperty::Position;
    std::string floatName; // the float's name, for TrackProperty::Float
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times; // ascending, seconds from the clip's start
    std::vector<glm::vec4> values;

    // The value at `time`; before the first key the first value, after the last the last.
    glm::vec4 Sample(float time) const;
    // The same value, starting the search for the keys around `time` at `cursor` (a key
    // index the caller keeps per track from call to call; any value is safe). Playing
    // forward, the keys are that one or the next, so no search runs.
    glm::vec4 Sample(float time, std::uint32_t& cursor) const;
};

// A call to a named operation of the components on the animator's node, at a clip time.
struct AnimationEvent {
    float time = 0.0f;
    std::string function;
};

// A keyframed clip: node tracks and events. Immutable once loaded, shared by every animator
// that plays it.
struct AnimationClip {
    std::string name;
    float duration = 0.0f; // seconds; at least the last key time of any track
    std::vector<NodeTrack> tracks;
    std::vector<AnimationEvent> events; // sorted by time

    // Sorts the events and extends the duration to the last key; call after filling.
    void Finish();
};

// glm's quaternion from a stored (x, y, z, w) value, and back.
inline glm::quat ToQuat(const glm::vec4& v) {
    return glm::quat(v.w, v.x, v.y, v.z);
}
inline glm::vec4 FromQuat(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}

} // namespace engine
