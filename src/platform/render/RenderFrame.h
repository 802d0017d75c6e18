#pragma once

// What one frame draws, gathered from the world before any GL call. Internal to the
// renderer.

#include "platform/core/Math.h"

#include <vector>

namespace engine {

class Camera;
class CourseRenderer;
class LineRenderer;
class MeshRenderer;
class ParticleEmitter;
class RingRenderer;
class World;

struct SceneView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 viewProjection{1.0f};
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float farPlane = 1000.0f;
};

struct MeshDraw {
    const MeshRenderer* renderer = nullptr;
    glm::mat4 model{1.0f};
};

struct SceneFrame {
    bool hasCamera = false;
    SceneView view;
    std::vector<MeshDraw> meshes;
    std::vector<const CourseRenderer*> courses;
    std::vector<const RingRenderer*> rings;
    std::vector<const LineRenderer*> lines;
    std::vector<const ParticleEmitter*> particles;
    float time = 0.0f;

    void Clear();
};

// Walks the active objects of every loaded scene: the first active, enabled camera is the
// view; every enabled renderer component on an active object is drawn.
void GatherScene(World& world, SceneFrame& frame);
SceneView ViewOf(const Camera& camera);

} // namespace engine
