#include "platform/render/Camera.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera);

void Camera::Describe(FieldVisitor& visitor) {
    visitor.Field("fieldOfView", fieldOfView);
    visitor.Field("nearClipPlane", nearClipPlane);
    visitor.Field("farClipPlane", farClipPlane);
}

} // namespace engine
