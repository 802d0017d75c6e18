#pragma once

#include "platform/core/Component.h"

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

    void Describe(FieldVisitor& visitor) override;

private:
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
};

} // namespace engine
