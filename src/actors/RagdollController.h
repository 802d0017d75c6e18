#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

#include <vector>

namespace handoff {

// The ragdoll of a character: bone bodies and colliders that lie inert (bodies kinematic,
// colliders off) while the character is animated, and take over when it is knocked down.
// Every ragdoll starts inert when it first becomes active, whatever its template says.
//
// Scene fields: "rigidbodies", "colliders".
class RagdollController final : public engine::Component {
    ENGINE_COMPONENT(RagdollController)
public:
    // True makes the ragdoll physical (bodies simulated, then colliders on), false inert
    // (bodies kinematic, then colliders off), each list in its order.
    void SetActive(bool value);
    // Pushes every bone body away from `from` for one physics step: strength `force`,
    // falling off to nothing 5 units away, with a slight lift. Bodies still kinematic
    // are not moved, so the ragdoll must be switched on first.
    void ApplyExplosionForce(const glm::vec3& from, float force);
    // For template authors: fills both lists from this object and its active descendants,
    // in hierarchy order, replacing the earlier lists.
    void DEBUG_GetRigidbodies();

    const std::vector<engine::Ref<engine::Rigidbody>>& Rigidbodies() const { return rigidbodies; }
    const std::vector<engine::Ref<engine::Collider>>& Colliders() const { return colliders; }

    void Describe(engine::FieldVisitor& visitor) override;
    // It only switches its bodies and colliders, which say themselves when they read poses.
    bool NeedsCurrentPose() const override { return false; }

    static constexpr float kExplosionRadius = 5.0f;
    static constexpr float kExplosionUpwardsModifier = 0.1f;

protected:
    void Start() override;

private:
    std::vector<engine::Ref<engine::Rigidbody>> rigidbodies;
    std::vector<engine::Ref<engine::Collider>> colliders;
};

} // namespace handoff
