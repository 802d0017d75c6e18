/*
 * Holds a body's settings, motion and pending requests, and passes them to the physics world
 * through its internal interface. Enabling the component registers it there, and the setters store
 * a value and then report the change. Moves, forces and explosions are only gathered here and the
 * body's record is queued, so they act at the next step. Velocities are different: while the body
 * is being simulated they are read from and written to the Bullet body directly, and otherwise the
 * stored copies stand in.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/core/World.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <algorithm>

namespace engine {

ENGINE_REGISTER_COMPONENT(Rigidbody);

using physics_detail::ToBt;
using physics_detail::ToGlm;

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

// Only the settings are visited; velocities and pending requests are run-time state and stay out.
void Rigidbody::Describe(FieldVisitor& v) {
    v.Field("mass", mass);
    v.Field("isKinematic", isKinematic);
    v.Field("useGravity", useGravity);
    v.Field("drag", drag);
    v.Field("angularDrag", angularDrag);
}

void Rigidbody::OnEnable() {
    world = &World::Current().Service<PhysicsWorld>();
    world->impl->AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (world) world->impl->RemoveBody(*this);
    // With no world, later setters just store their values and report to nobody.
    world = nullptr;
}

void Rigidbody::MarkChanged() {
    if (world) world->impl->BodyChanged(*this);
}

void Rigidbody::SetMass(float value) {
    if (value == mass) return;
    mass = value;
    MarkChanged();
}

void Rigidbody::SetIsKinematic(bool value) {
    if (value == isKinematic) return;
    // A lazy animator above writes the poses it skipped before the body starts reading its own.
    if (HasOwner()) GetTransform().PoseReadersChanged();
    isKinematic = value;
    if (value) {
        // A kinematic body moves only when told to; it forgets the motion it had.
        velocity = glm::vec3(0.0f);
        angularVelocity = glm::vec3(0.0f);
        pendingForce = pendingImpulse = glm::vec3(0.0f);
        // A requested position or rotation is kept, since moves are how a kinematic body travels.
        pendingExplosions.clear();
    }
    MarkChanged();
}

void Rigidbody::SetUseGravity(bool value) {
    if (value == useGravity) return;
    useGravity = value;
    MarkChanged();
}

void Rigidbody::SetDrag(float value) {
    if (value == drag) return;
    drag = value;
    MarkChanged();
}

void Rigidbody::SetAngularDrag(float value) {
    if (value == angularDrag) return;
    angularDrag = value;
    MarkChanged();
}

namespace {
// Gives the Bullet body only while the simulation drives it. The record's own kinematic flag is
// tested, not the component's, because a switch takes effect at the next step.
btRigidBody* Simulated(const physics_detail::BodyRecord* record) {
    return (record && record->inWorld && !record->kinematic) ? record->body.get() : nullptr;
}
} // namespace

glm::vec3 Rigidbody::Velocity() const {
    if (btRigidBody* body = Simulated(record)) return ToGlm(body->getLinearVelocity());
    return velocity;
}

void Rigidbody::SetVelocity(const glm::vec3& value) {
    velocity = value;
    if (btRigidBody* body = Simulated(record)) {
        body->setLinearVelocity(ToBt(value));
        // A sleeping body would keep its new velocity without moving, so it is woken.
        body->activate(true);
    }
}

glm::vec3 Rigidbody::AngularVelocity() const {
    if (btRigidBody* body = Simulated(record)) return ToGlm(body->getAngularVelocity());
    return angularVelocity;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& value) {
    angularVelocity = value;
    if (btRigidBody* body = Simulated(record)) {
        body->setAngularVelocity(ToBt(value));
        body->activate(true);
    }
}

glm::vec3 Rigidbody::Position() const {
    return GetTransform().Position();
}

glm::quat Rigidbody::Rotation() const {
    return GetTransform().Rotation();
}

void Rigidbody::QueueForStep() {
    // Without a record or a world nothing is queued, but the caller's values remain in their
    // fields.
    if (record && world) world->impl->QueueRequest(*record);
}

void Rigidbody::MovePosition(const glm::vec3& position) {
    requestedPosition = position;
    QueueForStep();
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
    requestedRotation = glm::normalize(rotation);
    QueueForStep();
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (isKinematic) return;
    QueueForStep();
    // Calls before a step add up. The mass is applied now, so a later SetMass does not rescale
    // them: with mass 2, a VelocityChange of 3 adds an impulse of 6.
    GatherForce(mode, force, mass, pendingForce, pendingImpulse);
}

void Rigidbody::AddExplosionForce(float force, const glm::vec3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (isKinematic || !IsActiveAndEnabled()) return;
    // Evaluated at the step, once this body's colliders (perhaps switched on together with
    // it) are in place, so that the distance is measured from its true centre of mass.
    pendingExplosions.push_back({force, centre, radius, upwardsModifier, mode});
    QueueForStep();
}

glm::vec3 Rigidbody::WorldCenterOfMass() const {
    const Transform& t = GetTransform();
    if (!record) return t.Position();
    // The offset is in the body's own frame, so it is turned by the rotation first; the object's
    // scale is not applied to it.
    return t.Position() + t.Rotation() * ToGlm(record->centerOfMass.getOrigin());
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* body = Simulated(record);
    return body && body->getActivationState() == ISLAND_SLEEPING;
}

} // namespace engine
