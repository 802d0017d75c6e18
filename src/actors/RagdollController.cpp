/*
 * Switches a character's bones between following the animation and being moved by physics. Start
 * and outside callers both go through SetActive, which drives the two lists filled from the
 * template or by DEBUG_GetRigidbodies.
 */
#include "actors/RagdollController.h"

#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(RagdollController);

void RagdollController::Describe(engine::FieldVisitor& v) {
    v.Field("rigidbodies", rigidbodies);
    v.Field("colliders", colliders);
}

void RagdollController::Start() {
    SetActive(false);
}

void RagdollController::SetActive(bool value) {
    for (auto& body : rigidbodies)
        body->SetIsKinematic(!value);
    for (auto& collider : colliders)
        collider->SetEnabled(value);
}

void RagdollController::ApplyExplosionForce(const glm::vec3& from, float force) {
    // The force is worked out per body from its own distance, so bones nearer the blast are pushed
    // harder.
    for (auto& body : rigidbodies)
        body->AddExplosionForce(force, from, kExplosionRadius, kExplosionUpwardsModifier,
                                engine::ForceMode::Force);
}

void RagdollController::DEBUG_GetRigidbodies() {
    rigidbodies.clear();
    colliders.clear();
    // Every body found is taken, so one below this object that is no bone would be switched too.
    for (engine::Rigidbody* body : GetGameObject().GetComponentsInChildren<engine::Rigidbody>(false))
        rigidbodies.emplace_back(body);
    for (engine::Collider* collider : GetGameObject().GetComponentsInChildren<engine::Collider>(false))
        colliders.emplace_back(collider);
}

} // namespace handoff
