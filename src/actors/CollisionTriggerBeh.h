#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/physics/Collider.h"

#include <functional>

namespace handoff {

// Turns the trigger volume on its object into two callbacks, set by the volume's owner.
// The physics step reports every contact; this component's enabled flag alone decides
// whether it is forwarded. Disabling the collider instead silences the volume at its source.
//
// Scene fields: "collider" (the trigger collider).
class CollisionTriggerBeh final : public engine::Component {
    ENGINE_COMPONENT(CollisionTriggerBeh)
public:
    using Callback = std::function<void(engine::Collider&)>;

    // Stores both callbacks, replacing earlier ones. Both must be given before anything can
    // enter the volume: they are invoked without a check.
    void Init(Callback onEnter, Callback onExit);
    // Sets the radius (in the collider's own, unscaled units) of the sphere collider on the
    // object of `collider`, if it carries one; otherwise does nothing.
    void ChangeRadius(float radius);
    engine::Collider* GetCollider() const { return collider.Get(); }

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    void Describe(engine::FieldVisitor& visitor) override;

private:
    engine::Ref<engine::Collider> collider;
    Callback onEnter;
    Callback onExit;
};

} // namespace handoff
