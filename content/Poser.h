#pragma once

// Poses a model's node tree for one instant of a clip: local rotations and offsets set by name,
// forward kinematics, and a two-bone solver that puts hands and feet where a motion needs them.

#include "Model.h"

#include <functional>
#include <string>
#include <vector>

namespace content {

class Poser {
public:
    // Starts from the model's rest pose.
    explicit Poser(const Model& model);

    // Local rotation from the engine's Euler angles in degrees (z, then x, then y).
    void Rotate(const std::string& node, glm::vec3 eulerDeg);
    void SetRotation(const std::string& node, glm::quat local);
    // Local translation = rest translation + delta.
    void Offset(const std::string& node, glm::vec3 delta);
    void SetTranslation(const std::string& node, glm::vec3 local);
    void SetScale(const std::string& node, glm::vec3 local);

    // Model-space (relative to the model's origin) transform of a node in the current pose.
    glm::mat4 World(const std::string& node) const;
    glm::vec3 WorldPosition(const std::string& node) const;
    glm::quat WorldRotation(const std::string& node) const;

    // Turns `node` so that its model-space rotation becomes `world`.
    void SetWorldRotation(const std::string& node, glm::quat world);

    // Rotates the chain upper -> lower -> end (bones resting along -y) so that `end` reaches the
    // model-space `target`, with the middle joint pushed toward the model-space direction `pole`.
    // A knee folds the lower bone backward, an elbow folds it forward. Out-of-reach targets give a
    // straight limb pointing at them.
    enum class Bend { Knee, Elbow };
    void ReachWith(const std::string& upper, const std::string& lower, const std::string& end,
                   glm::vec3 target, glm::vec3 pole, Bend bend);

    const Model& GetModel() const { return model; }
    glm::vec3 Translation(int node) const { return translations[node]; }
    glm::quat Rotation(int node) const { return rotations[node]; }
    glm::vec3 Scale(int node) const { return scales[node]; }

private:
    int Index(const std::string& node) const;
    glm::mat4 WorldOf(int node) const;

    const Model& model;
    std::vector<glm::vec3> translations;
    std::vector<glm::quat> rotations;
    std::vector<glm::vec3> scales;
};

// Which node properties a clip stores; the same set for every clip of a character, so that no
// property keeps a stale value from the previous clip during a cross-fade.
struct ChannelSet {
    std::vector<std::string> rotated;
    std::vector<std::string> translated;
    std::vector<std::string> scaled;
};

// Samples `pose(poser, t)` at `rate` samples a second from 0 to `duration` (both included) into a clip.
Clip SampleClip(const Model& model, const std::string& name, float duration, float rate,
                const ChannelSet& channels, const std::function<void(Poser&, float)>& pose);

} // namespace content
