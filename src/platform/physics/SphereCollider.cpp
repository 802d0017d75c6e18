/*
 * Supplies a sphere's size to the collider base class: a changed radius is stored and announced
 * through ShapeChanged, and Shape builds a fresh description from the current radius on each call.
 */
#include "platform/physics/SphereCollider.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SphereCollider);

void SphereCollider::SetRadius(float value) {
    if (value == radius) return;
    radius = value;
    ShapeChanged();
}

ColliderShape SphereCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.radius = radius;
    return s;
}

void SphereCollider::Describe(FieldVisitor& v) {
    Collider::Describe(v);
    v.Field("radius", radius);
}

} // namespace engine
