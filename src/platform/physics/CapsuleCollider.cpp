/*
 * Keeps a capsule's radius, height and axis, describes them to the physics layer as a shape and
 * reports changes.
 */
#include "platform/physics/CapsuleCollider.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CapsuleCollider);

void CapsuleCollider::SetRadius(float value) {
    // As in the other setters, an equal value returns early and causes no shape update.
    if (value == radius) return;
    radius = value;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float value) {
    if (value == height) return;
    height = value;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    if (axis == direction) return;
    direction = axis;
    ShapeChanged();
}

ColliderShape CapsuleCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.radius = radius;
    // Still includes both caps: the default 2 with radius 0.5 leaves 1 between the cap centres.
    s.height = height;
    s.direction = direction;
    return s;
}

void CapsuleCollider::Describe(FieldVisitor& v) {
    Collider::Describe(v);
    v.Field("radius", radius);
    v.Field("height", height);
    v.Field("direction", direction);
}

} // namespace engine
