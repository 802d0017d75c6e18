#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct ColliderRecord;
class WorldImpl;
} // namespace physics_detail

// The geometry a collider stands for, in its own (unscaled) units.
struct ColliderShape {
    enum class Kind { Sphere, Box, Capsule };
    Kind kind = Kind::Sphere;
    float radius = 0.5f;  // sphere, capsule
    glm::vec3 size{1.0f}; // box: full extents
    float height = 2.0f;  // capsule: end to end, caps included
    int direction = 1;    // capsule: 0 x, 1 y, 2 z
};

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 Center() const { return (min + max) * 0.5f; }
};

// A shape in the physics world. Without a rigid body on its object or an ancestor it is
// static; otherwise it moves with the nearest such body. A trigger collider has no contact
// response: it reports other colliders entering and leaving it, once per overlap, to the
// components of its object (OnTriggerEnter/OnTriggerExit), inside the physics step. Disabling
// the collider, or deactivating or destroying its object, ends its overlaps without reports.
// Sizes scale with the object's scale.
//
// Scene fields: "isTrigger", "center" (offset in the object's local space), then the shape's own.
class Collider : public Component {
public:
    static constexpr const char* kTypeName = "Collider";
    ~Collider() override;

    bool IsTrigger() const { return isTrigger; }
    void SetIsTrigger(bool value);
    glm::vec3 Center() const { return center; }
    void SetCenter(const glm::vec3& value);

    virtual ColliderShape Shape() const = 0;
    // The body this collider moves with: the nearest enabled one on its object or an
    // ancestor; nullptr for a static collider.
    Rigidbody* AttachedRigidbody() const;
    // World-space bounds as of the last physics step (or of the object now, before the first).
    Bounds GetBounds() const;

    void Describe(FieldVisitor& visitor) override;
    // An enabled collider's pose is the physics world's; a disabled one is read by nothing.
    bool NeedsCurrentPose() const override { return IsActiveAndEnabled(); }

protected:
    Collider() = default;
    void OnEnable() override;
    void OnDisable() override;
    // To be called by a shape whose geometry changed; applied at the next physics step.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    friend class physics_detail::WorldImpl;
    bool isTrigger = false;
    glm::vec3 center{0.0f};
    PhysicsWorld* world = nullptr;
    physics_detail::ColliderRecord* record = nullptr;
};

} // namespace engine
