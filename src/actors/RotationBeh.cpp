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
    t.SetLocalEulerAngles(t.LocalEulerAngles() + speed * engine::Time::DeltaTime());
}

void RotationBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("speed", speed);
}

} // namespace handoff
