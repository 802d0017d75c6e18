/*
 * Forwards trigger contacts to the two callbacks given to Init, as long as the component is
 * enabled.
 */
#include "actors/CollisionTriggerBeh.h"

#include "platform/physics/SphereCollider.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(CollisionTriggerBeh);

void CollisionTriggerBeh::Describe(engine::FieldVisitor& v) {
    v.Field("collider", collider);
}

void CollisionTriggerBeh::Init(Callback enter, Callback exit) {
    onEnter = std::move(enter);
    onExit = std::move(exit);
}

void CollisionTriggerBeh::ChangeRadius(float radius) {
    if (auto* sphere = collider->GetGameObject().GetComponent<engine::SphereCollider>())
        sphere->SetRadius(radius);
}

void CollisionTriggerBeh::OnTriggerEnter(engine::Collider& other) {
    // A contact arriving while disabled is dropped, not kept for later, so switching off between
    // an entry and its exit leaves the owner with an enter and no exit.
    if (Enabled()) onEnter(other);
}

void CollisionTriggerBeh::OnTriggerExit(engine::Collider& other) {
    if (Enabled()) onExit(other);
}

} // namespace handoff
