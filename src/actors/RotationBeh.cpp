#include "actors/RotationBeh.h"

#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(RotationBeh);

RotationBeh::RotationBeh() = default;
RotationBeh::~RotationBeh() = default;

void RotationBeh::Update() {
    engine::Transform& t = GetTransform();
    // Euler angles read back from a rotation snap into [0, 360) and past 90 degrees of pitch
    // turn into another triple, so a spin about x read back every frame stalls at 90 degrees.
    // The angles last written are kept; they are read back only when something else turned
    // the object (or at the first frame).
    if (t.LocalRotation() != written) angles = t.LocalEulerAngles();
    // Kept in one turn, so that a spinner that runs for hours keeps its precision.
    angles = glm::mod(angles + speed * engine::Time::DeltaTime(), glm::vec3(360.0f));
    t.SetLocalEulerAngles(angles);
    written = t.LocalRotation();
}

void RotationBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("speed", speed);
}

} // namespace handoff
