#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <optional>
#include <vector>

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct BodyRecord;
class WorldImpl;
} // namespace physics_detail

// How a force given to a body is applied at the next physics step.
enum class ForceMode {
    Force,          // newtons, over one step
    Acceleration,   // units/s², over one step, whatever the mass
    Impulse,        // newton-seconds, at once
    VelocityChange, // units/s, at once, whatever the mass
};

// Adds `amount`, given in `mode`, to a body's gathered force (the two modes over a step) or to
// its impulse (the two at once); the modes that ignore the mass are scaled by `mass` here.
inline void GatherForce(ForceMode mode, const glm::vec3& amount, float mass, glm::vec3& force, glm::vec3& impulse) {
    switch (mode) {
    case ForceMode::Force:
        force += amount;
        break;
    case ForceMode::Acceleration:
        force += amount * mass;
        break;
    case ForceMode::Impulse:
        impulse += amount;
        break;
    case ForceMode::VelocityChange:
        impulse += amount * mass;
        break;
    }
}

// A rigid body. It moves its object and gathers the colliders of its object and of the
// descendants that have no body of their own. Kinematic bodies are moved only by game code
// (MovePosition/MoveRotation, or by moving the object); dynamic ones by the simulation,
// which writes their pose back to the object after every step.
//
// Scene fields: "mass", "isKinematic", "useGravity", "drag", "angularDrag".
class Rigidbody final : public Component {
    ENGINE_COMPONENT(Rigidbody)
public:
    Rigidbody();
    ~Rigidbody() override;

    float Mass() const { return mass; }
    void SetMass(float value);
    bool IsKinematic() const { return isKinematic; }
    // Takes effect at the next physics step; a body turned dynamic keeps the velocity last set.
    void SetIsKinematic(bool value);
    bool UseGravity() const { return useGravity; }
    void SetUseGravity(bool value);
    // Linear and angular drag per second (0: none).
    float Drag() const { return drag; }
    void SetDrag(float value);
    float AngularDrag() const { return angularDrag; }
    void SetAngularDrag(float value);

    // Units per second. A kinematic body keeps the value for when it turns dynamic.
    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& value);
    // Radians per second about world axes.
    glm::vec3 AngularVelocity() const;
    void SetAngularVelocity(const glm::vec3& value);

    // The body's pose as of the last physics step (its object's world pose).
    glm::vec3 Position() const;
    glm::quat Rotation() const;
    // Requests for the next physics step: the body (and its object, after the step) ends
    // there. A kinematic body sweeps its colliders along the way, so triggers on the path
    // report it. A later request before the step replaces an earlier one.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);

    // Applied at the next step to a dynamic body; ignored while the body is kinematic.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // The usual explosion rule, evaluated at the next step against the body's centre of mass:
    // the strength falls off linearly from the centre to zero at `radius` (0: no falloff);
    // the direction runs from the centre lowered by `upwardsModifier` to the centre of mass.
    // Ignored while the body is kinematic.
    void AddExplosionForce(float force, const glm::vec3& centre, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    glm::vec3 WorldCenterOfMass() const;
    // A dynamic body that has come to rest and is no longer simulated until something wakes it.
    bool IsSleeping() const;

    void Describe(FieldVisitor& visitor) override;
    // A dynamic body's pose is simulated from where it is; a kinematic one is read through its
    // colliders and joints, which say so themselves.
    bool NeedsCurrentPose() const override { return !isKinematic; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class physics_detail::WorldImpl;
    struct Explosion {
        float force;
        glm::vec3 centre;
        float radius;
        float upwardsModifier;
        ForceMode mode;
    };
    void MarkChanged();
    // Puts the body on its world's list for the next step (a request, force or explosion).
    void QueueForStep();

    float mass = 1.0f;
    bool isKinematic = false;
    bool useGravity = true;
    float drag = 0.0f;
    float angularDrag = 0.05f;

    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
    std::optional<glm::vec3> requestedPosition;
    std::optional<glm::quat> requestedRotation;
    glm::vec3 pendingForce{0.0f};   // newtons for the next step
    glm::vec3 pendingImpulse{0.0f}; // newton-seconds for the next step
    std::vector<Explosion> pendingExplosions;

    PhysicsWorld* world = nullptr;
    physics_detail::BodyRecord* record = nullptr;
};

} // namespace engine
