/*
 * Holds a box's extents, describes them to the physics layer as a shape and reports changes.
 */
#include "platform/physics/BoxCollider.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BoxCollider);

void BoxCollider::SetSize(const glm::vec3& value) {
    // An equal size returns early and spares the physics world a shape update.
    if (value == size) return;
    size = value;
    ShapeChanged();
}

ColliderShape BoxCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.size = size;
    return s;
}

void BoxCollider::Describe(FieldVisitor& v) {
    Collider::Describe(v);
    v.Field("size", size);
}

} // namespace engine
