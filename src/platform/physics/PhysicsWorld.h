#pragma once

#include "platform/core/FrameSystem.h"
#include "platform/core/Math.h"
#include "platform/core/World.h"

#include <cstdint>
#include <memory>

namespace engine {

class Collider;
class Joint;
class Rigidbody;
namespace physics_detail {
class WorldImpl;
}

// The physics of one world: bodies, colliders, joints and trigger contacts, stepped once per
// fixed step after the behaviours' FixedUpdate. Single-threaded and deterministic: the same
// calls in the same order give bit-identical poses in the same binary.
//
// One step: structural changes (colliders and bodies enabled, disabled, resized, turned
// kinematic); transforms that game code moved are synced into the world; move requests and
// forces are applied; the simulation runs; dynamic bodies write their pose back (parents
// before children) and kinematic bodies take their requested pose; trigger overlaps are
// found (at the new poses, and along the path of every collider that moved, so that a fast
// shape cannot skip a thin volume) and enter/exit reports are delivered on this thread.
class PhysicsWorld final : public WorldService, public FrameSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics world of the current world (created on first use).
    static PhysicsWorld& Current();

    glm::vec3 Gravity() const;
    void SetGravity(const glm::vec3& gravity);

    // Whether objects on the two layers (0..31) touch: solid contacts between bodies and
    // trigger reports alike. Symmetric. By default every pair does, except Ragdoll with
    // Character.
    bool LayersCollide(int layerA, int layerB) const;
    void SetLayersCollide(int layerA, int layerB, bool collide);

    // Steps taken so far.
    uint64_t StepCount() const;

    void PhysicsStep(float fixedDeltaTime) override;

private:
    friend class Collider;
    friend class Rigidbody;
    friend class Joint;
    std::unique_ptr<physics_detail::WorldImpl> impl;
    World* owner;
};

} // namespace engine
