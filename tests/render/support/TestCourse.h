#pragma once

#include "platform/core/Math.h"

#include <vector>

namespace engine {
class Camera;
class GameObject;
class LineRenderer;
class ParticleEmitter;
} // namespace engine

namespace render_testing {

// A level-like scene built by code from the shipped models: a course, heroes and defenders,
// the ball with its trail in the holder's hands, coins, the goal, props, the aim line and
// the holder's ring, seen by a camera in the rig's top-down pose. Render tests and the
// look of the game are checked on it.
struct TestCourse {
    engine::Camera* camera = nullptr;
    std::vector<engine::GameObject*> heroes;
    std::vector<engine::GameObject*> enemies;
    engine::GameObject* ball = nullptr;
    engine::ParticleEmitter* trail = nullptr;
    engine::LineRenderer* aimLine = nullptr;

    // Builds it in the current world's active scene. `withHud` adds the HUD prefab.
    static TestCourse Build(bool withHud);
};

// An object with a ModelInstance of `modelPath` at `position`, turned `yawDegrees`.
engine::GameObject& PlaceModel(const char* name, const char* modelPath, const glm::vec3& position,
                               float yawDegrees = 0.0f);

} // namespace render_testing
