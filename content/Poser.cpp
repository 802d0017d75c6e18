#include "Poser.h"

#include "MeshBuilder.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace content {

Poser::Poser(const Model& m) : model(m) {
    for (const Node& n : model.nodes) {
        translations.push_back(n.translation);
        rotations.push_back(n.rotation);
        scales.push_back(n.scale);
    }
}

int Poser::Index(const std::string& node) const {
    int i = model.Find(node);
    if (i < 0) throw std::logic_error(model.name + " has no node " + node);
    return i;
}

void Poser::Rotate(const std::string& node, glm::vec3 eulerDeg) {
    rotations[Index(node)] = EulerDeg(eulerDeg);
}
void Poser::SetRotation(const std::string& node, glm::quat local) {
    rotations[Index(node)] = glm::normalize(local);
}
void Poser::Offset(const std::string& node, glm::vec3 delta) {
    int i = Index(node);
    translations[i] = model.nodes[i].translation + delta;
}
void Poser::SetTranslation(const std::string& node, glm::vec3 local) {
    translations[Index(node)] = local;
}
void Poser::SetScale(const std::string& node, glm::vec3 local) {
    scales[Index(node)] = local;
}

glm::mat4 Poser::WorldOf(int i) const {
    const Node& n = model.nodes[i];
    glm::mat4 local = glm::translate(glm::mat4(1.0f), translations[i]) * glm::mat4_cast(rotations[i]) *
                      glm::scale(glm::mat4(1.0f), scales[i]);
    return n.parent < 0 ? local : WorldOf(n.parent) * local;
}

glm::mat4 Poser::World(const std::string& node) const {
    return WorldOf(Index(node));
}
glm::vec3 Poser::WorldPosition(const std::string& node) const {
    return glm::vec3(World(node)[3]);
}

glm::quat Poser::WorldRotation(const std::string& node) const {
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = Index(node); i >= 0; i = model.nodes[i].parent)
        q = rotations[i] * q;
    return glm::normalize(q);
}

void Poser::SetWorldRotation(const std::string& node, glm::quat world) {
    int i = Index(node);
    int parent = model.nodes[i].parent;
    glm::quat parentWorld =
        parent < 0 ? glm::quat(1.0f, 0.0f, 0.0f, 0.0f) : WorldRotation(model.nodes[parent].name);
    rotations[i] = glm::normalize(glm::inverse(parentWorld) * world);
}

void Poser::ReachWith(const std::string& upper, const std::string& lower, const std::string& end,
                      glm::vec3 target, glm::vec3 pole, Bend bend) {
    int u = Index(upper);
    int l = Index(lower);
    int e = Index(end);
    int parent = model.nodes[u].parent;
    glm::mat4 parentWorld = parent < 0 ? glm::mat4(1.0f) : WorldOf(parent);
    glm::mat4 toParent = glm::inverse(parentWorld);
    // Solve in the parent's space, where the upper bone's local rotation lives.
    glm::vec3 s = translations[u];
    glm::vec3 t = glm::vec3(toParent * glm::vec4(target, 1.0f));
    glm::vec3 p = glm::normalize(glm::vec3(toParent * glm::vec4(pole, 0.0f)));
    float a = glm::length(model.nodes[l].translation);
    float b = glm::length(model.nodes[e].translation);
    glm::vec3 toTarget = t - s;
    float d = std::clamp(glm::length(toTarget), std::fabs(a - b) + 1e-4f, a + b - 1e-4f);
    glm::vec3 dir = glm::normalize(toTarget);
    glm::vec3 side = p - glm::dot(p, dir) * dir;
    if (glm::length(side) < 1e-5f) side = glm::vec3(0, 0, 1) - dir.z * dir;
    side = glm::normalize(side);
    float cosA = std::clamp((a * a + d * d - b * b) / (2.0f * a * d), -1.0f, 1.0f);
    glm::vec3 d1 = dir * cosA + side * std::sqrt(1.0f - cosA * cosA);
    glm::vec3 mid = s + d1 * a;
    glm::vec3 d2 = glm::normalize(s + dir * d - mid);
    float fold = std::acos(std::clamp(glm::dot(d1, d2), -1.0f, 1.0f));
    glm::vec3 f = d2 - glm::dot(d2, d1) * d1;
    f = glm::length(f) < 1e-5f ? -side : glm::normalize(f);
    // Upper bone basis: its -y runs along d1; its local z is the direction an elbow folds the
    // forearm toward (forward), and the opposite of where a knee folds the shin (backward).
    glm::vec3 yAxis = -d1;
    glm::vec3 zAxis = bend == Bend::Elbow ? f : -f;
    glm::vec3 xAxis = glm::cross(yAxis, zAxis);
    rotations[u] = glm::normalize(glm::quat_cast(glm::mat3(xAxis, yAxis, zAxis)));
    float angle = bend == Bend::Elbow ? -fold : fold;
    rotations[l] = glm::angleAxis(angle, glm::vec3(1, 0, 0));
}

Clip SampleClip(const Model& model, const std::string& name, float duration, float rate,
                const ChannelSet& channels, const std::function<void(Poser&, float)>& pose) {
    Clip clip;
    clip.name = name;
    int samples = std::max(2, static_cast<int>(std::lround(duration * rate)) + 1);
    for (const std::string& n : channels.rotated)
        clip.channels.push_back({model.Find(n), ChannelPath::Rotation, {}});
    for (const std::string& n : channels.translated)
        clip.channels.push_back({model.Find(n), ChannelPath::Translation, {}});
    for (const std::string& n : channels.scaled)
        clip.channels.push_back({model.Find(n), ChannelPath::Scale, {}});
    for (const Channel& c : clip.channels)
        if (c.node < 0) throw std::logic_error(model.name + "/" + name + ": a channel names a missing node");
    for (int i = 0; i < samples; ++i) {
        float t = duration * static_cast<float>(i) / static_cast<float>(samples - 1);
        clip.times.push_back(t);
        Poser poser(model);
        pose(poser, t);
        for (Channel& c : clip.channels) {
            if (c.path == ChannelPath::Rotation) {
                glm::quat q = poser.Rotation(c.node);
                // Keep neighbouring keys in one hemisphere so interpolation takes the short way.
                if (!c.values.empty()) {
                    const glm::vec4& prev = c.values.back();
                    if (prev.x * q.x + prev.y * q.y + prev.z * q.z + prev.w * q.w < 0.0f) q = -q;
                } else if (q.w < 0.0f) {
                    q = -q;
                }
                c.values.emplace_back(q.x, q.y, q.z, q.w);
            } else if (c.path == ChannelPath::Translation) {
                c.values.emplace_back(poser.Translation(c.node), 0.0f);
            } else {
                c.values.emplace_back(poser.Scale(c.node), 0.0f);
            }
        }
    }
    return clip;
}

} // namespace content
