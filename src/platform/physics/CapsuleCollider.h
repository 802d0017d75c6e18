#pragma once

#include "platform/physics/Collider.h"

namespace engine {

// A capsule along one local axis. Scene fields: those of Collider, and "radius", "height"
// (end to end, caps included) and "direction" (0 x, 1 y, 2 z).
class CapsuleCollider final : public Collider {
    ENGINE_COMPONENT(CapsuleCollider)
public:
    float Radius() const { return radius; }
    void SetRadius(float value);
    float Height() const { return height; }
    void SetHeight(float value);
    int Direction() const { return direction; }
    void SetDirection(int axis);

    ColliderShape Shape() const override;
    void Describe(FieldVisitor& visitor) override;

private:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
};

} // namespace engine
