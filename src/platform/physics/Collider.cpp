/*
 * Ties a collider component to the physics world. Enabling registers it with the current world's
 * physics service and disabling removes it; in between, setters pass changes on through
 * ShapeChanged. Bounds come from the record's shape and pose.
 */
#include "platform/physics/Collider.h"

#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

Collider::~Collider() = default;

void Collider::Describe(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger);
    v.Field("center", center);
}

void Collider::OnEnable() {
    world = &World::Current().Service<PhysicsWorld>();
    world->impl->AddCollider(*this);
}

void Collider::OnDisable() {
    // The pointer is null unless OnEnable has run, so an unregistered collider is not removed.
    if (world) world->impl->RemoveCollider(*this);
    world = nullptr;
}

void Collider::ShapeChanged() {
    // While disabled there is nothing to notify; OnEnable registers the collider again.
    if (world) world->impl->ColliderChanged(*this);
}

void Collider::SetIsTrigger(bool value) {
    if (value == isTrigger) return;
    isTrigger = value;
    ShapeChanged();
}

void Collider::SetCenter(const glm::vec3& value) {
    if (value == center) return;
    center = value;
    ShapeChanged();
}

Rigidbody* Collider::AttachedRigidbody() const {
    // Walks from the object up to the root, passing over inactive or disabled bodies, so an
    // ancestor's body may be chosen instead.
    for (const Transform* t = &GetTransform(); t; t = t->Parent())
        for (const auto& c : t->GetGameObject().Components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->IsActiveAndEnabled()) return rb;
    return nullptr;
}

Bounds Collider::GetBounds() const {
    // With no shape built yet, the bounds shrink to a single point at the collider's centre.
    if (!record || !record->shape) {
        glm::vec3 p = GetTransform().TransformPoint(center);
        return {p, p};
    }
    const physics_detail::ColliderRecord& r = *record;
    if (r.kind == ColliderShape::Kind::Capsule) {
        // Bullet's capsule bounds are those of its rotated bounding box, loose once tilted;
        // the bounds of the two end spheres are exact.
        btVector3 axis(0.0f, 0.0f, 0.0f);
        // Half the cylinder's length reaches a cap centre: 1 gives 0.5 each way, and the radius is
        // added below.
        axis[r.direction] = 0.5f * r.cylinderHeight;
        glm::vec3 a = physics_detail::ToGlm(r.pose * axis);
        glm::vec3 b = physics_detail::ToGlm(r.pose * -axis);
        return {glm::min(a, b) - glm::vec3(r.radius), glm::max(a, b) + glm::vec3(r.radius)};
    }
    btVector3 min, max;
    r.shape->getAabb(r.pose, min, max);
    return {physics_detail::ToGlm(min), physics_detail::ToGlm(max)};
}

} // namespace engine
