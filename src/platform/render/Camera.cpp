/*
 * Finds the current camera and converts points between world, viewport and screen. The viewport is
 * the common middle step: the screen conversions only scale to or from it by the screen size.
 * Nothing is cached, so each call reads the node's pose and the screen size anew.
 */
#include "platform/render/Camera.h"

#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/UiSystem.h"

#include <cmath>

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera);

void Camera::Describe(FieldVisitor& visitor) {
    visitor.Field("fieldOfView", fieldOfView);
    visitor.Field("nearClipPlane", nearClipPlane);
    visitor.Field("farClipPlane", farClipPlane);
}

Camera* Camera::Main() {
    if (!World::HasCurrent()) return nullptr;
    Camera* found = nullptr;
    World::Current().ForEachObject(false, [&](GameObject& object) {
        // The walk goes on after a match, so later objects are skipped to keep the first one.
        if (found) return;
        if (Camera* camera = object.GetComponent<Camera>(); camera && camera->Enabled()) found = camera;
    });
    return found;
}

glm::vec2 Camera::ScreenSize() {
    if (!World::HasCurrent()) return UiSystem::kDefaultScreenSize;
    return UiSystem::Current().ScreenSize();
}

float Camera::Aspect() const {
    const glm::vec2 size = ScreenSize();
    return size.y > 0.0f ? size.x / size.y : 1.0f;
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& t = GetTransform();
    // The world is first shifted to put the camera at the origin, then turned by the inverse
    // rotation.
    return glm::mat4_cast(glm::inverse(t.Rotation())) * glm::translate(glm::mat4(1.0f), -t.Position());
}

glm::mat4 Camera::ProjectionMatrix() const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), Aspect(), nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& worldPoint) const {
    const glm::vec4 eye = ViewMatrix() * glm::vec4(worldPoint, 1.0f);
    const glm::vec4 clip = ProjectionMatrix() * eye;
    // Points behind the camera project mirrored (w < 0), as every engine's lens does; the
    // negative z tells the caller.
    const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    // Maps -1..1 to 0..1, so a point straight ahead lands at 0.5, 0.5. The depth comes from camera
    // space, not from the projection, so ViewportToWorldPoint can use it as is.
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, eye.z};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewportPoint) const {
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float depth = viewportPoint.z;
    // Undoes the perspective without a matrix inverse. With a 60 degree field of view tanHalf is
    // about 0.577, so the top edge (y = 1) at depth 10 lies 5.77 units above the axis.
    const glm::vec3 eye{(viewportPoint.x * 2.0f - 1.0f) * tanHalf * Aspect() * depth,
                        (viewportPoint.y * 2.0f - 1.0f) * tanHalf * depth, depth};
    const Transform& t = GetTransform();
    return t.Position() + t.Rotation() * eye;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& worldPoint) const {
    return ViewportToScreenPoint(WorldToViewportPoint(worldPoint));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screenPoint) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screenPoint));
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewportPoint) const {
    const glm::vec2 size = ScreenSize();
    return {viewportPoint.x * size.x, viewportPoint.y * size.y, viewportPoint.z};
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screenPoint) const {
    const glm::vec2 size = ScreenSize();
    // A screen side of zero gives 0 instead of a division by zero.
    return {size.x > 0.0f ? screenPoint.x / size.x : 0.0f, size.y > 0.0f ? screenPoint.y / size.y : 0.0f,
            screenPoint.z};
}

} // namespace engine
