#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

// The camera's lens: a vertical field of view and the near and far planes. The renderer
// draws from the pose of the camera's node. Scene fields: "fieldOfView" (degrees),
// "nearClipPlane", "farClipPlane".
class Camera : public Component {
    ENGINE_COMPONENT(Camera)
public:
    float FieldOfView() const { return fieldOfView; }
    void SetFieldOfView(float degrees) { fieldOfView = degrees; }
    float NearClipPlane() const { return nearClipPlane; }
    void SetNearClipPlane(float distance) { nearClipPlane = distance; }
    float FarClipPlane() const { return farClipPlane; }
    void SetFarClipPlane(float distance) { farClipPlane = distance; }

    // --- screen conversions (the view fills the whole screen) ------------------------
    // The first active, enabled camera of the current world, or nullptr: the one drawn.
    static Camera* Main();
    // The screen the camera draws on, in pixels (the UI system's screen size).
    static glm::vec2 ScreenSize();
    float Aspect() const;
    // World to camera space from the node's position and rotation (scale plays no part in
    // what a lens sees); left-handed, looking along +z.
    glm::mat4 ViewMatrix() const;
    // Left-handed perspective with the field of view, Aspect() and the clip planes.
    glm::mat4 ProjectionMatrix() const;
    // Viewport: x and y run 0..1 across the view from the bottom-left corner, z is the
    // distance in front of the camera in world units (negative behind it).
    glm::vec3 WorldToViewportPoint(const glm::vec3& worldPoint) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewportPoint) const;
    // Screen: pixels from the bottom-left corner, z as in the viewport.
    glm::vec3 WorldToScreenPoint(const glm::vec3& worldPoint) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screenPoint) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& viewportPoint) const;
    glm::vec3 ScreenToViewportPoint(const glm::vec3& screenPoint) const;

    void Describe(FieldVisitor& visitor) override;

private:
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
};

} // namespace engine
