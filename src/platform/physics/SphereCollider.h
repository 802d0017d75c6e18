#pragma once

#include "platform/physics/Collider.h"

namespace engine {

// A sphere. Scene fields: those of Collider, and "radius".
class SphereCollider final : public Collider {
    ENGINE_COMPONENT(SphereCollider)
public:
    float Radius() const { return radius; }
    // May change at run time; the new size is in effect from the next physics step.
    void SetRadius(float value);

    ColliderShape Shape() const override;
    void Describe(FieldVisitor& visitor) override;

private:
    float radius = 0.5f;
};

} // namespace engine
