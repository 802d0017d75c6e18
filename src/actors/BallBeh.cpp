#include "actors/BallBeh.h"

#include "actors/HeroBehaviour.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/tween/Tweens.h"

#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(BallBeh);

BallBeh::BallBeh() = default;
BallBeh::~BallBeh() = default;

void BallBeh::RewindTweens() {
    engine::tween::Rewind(GetTransform());
}

void BallBeh::BindTo(engine::Transform* v, bool instantly) {
    // An unfinished glide into an earlier holder must not keep pulling the ball.
    RewindTweens();
    engine::Transform& self = GetTransform();
    self.SetParent(v, true);
    if (!v) return;
    if (instantly) {
        self.SetLocalEulerAngles(glm::vec3(0.0f));
        self.SetLocalPosition(glm::vec3(0.0f));
        return;
    }
    engine::tween::LocalMove(self, glm::vec3(0.0f), {.duration = kBindSeconds});
    engine::tween::LocalRotate(self, glm::vec3(0.0f), {.duration = kBindSeconds});
}

void BallBeh::StartFlight(HeroBehaviour& from, engine::Transform& to, Action onDestination) {
    engine::Log::Write("StartFlight " + from.GetGameObject().Name() + " " + to.GetGameObject().Name());
    RewindTweens();
    isFly = true;
    flightDest = engine::Ref<engine::Transform>(to);
    this->onDestination = std::move(onDestination);
    collider->SetEnabled(true);
}

void BallBeh::StartFlight(HeroBehaviour& from, const glm::vec3& to, Action onDestination) {
    if (!innerTargetPoint)
        innerTargetPoint = engine::Ref<engine::Transform>(engine::GameObject::Create().GetTransform());
    innerTargetPoint->SetPosition(to);
    StartFlight(from, *innerTargetPoint, std::move(onDestination));
}

void BallBeh::StopFlight() {
    isFly = false;
    collider->SetEnabled(false);
}

void BallBeh::ForceSetColliderActive(bool v) {
    collider->SetEnabled(v);
}

void BallBeh::EnablePhysicMoving() {
    isPhysicMoving = true;
    const glm::vec3 toDest = flightDest->Position() - rb->Position();
    const float length = glm::length(toDest);
    rb->SetVelocity(length > 0.0f ? toDest / length * flightSpeed : glm::vec3(0.0f));
    rb->SetIsKinematic(false);
    collider->SetEnabled(true);
}

void BallBeh::SetFxActive(bool v) {
    particleSystem->SetEmitting(v);
}

engine::Transform* BallBeh::FlightDest() const {
    return flightDest.Get();
}

engine::Transform* BallBeh::InnerTargetPoint() const {
    return innerTargetPoint.Get();
}

void BallBeh::FixedUpdate() {
    if (!isFly || isPhysicMoving) return;
    const float dt = engine::Time::FixedDeltaTime();
    engine::Transform& self = GetTransform();
    // The destination is read every step, so a receiver that runs on is followed.
    const glm::vec3 dest = flightDest->Position();
    self.SetPosition(engine::MoveTowards(self.Position(), dest, flightSpeed * dt));
    // Euler angles read back from a rotation snap into [0, 360) and past 90° of pitch turn into
    // another triple, which would make the spin stall; so the angles last written are kept and
    // used as long as nothing else has turned the ball since.
    if (self.LocalRotation() != spinRotation) spinAngles = self.LocalEulerAngles();
    spinAngles += randomRotationSpeed * dt;
    self.SetLocalEulerAngles(spinAngles);
    spinRotation = self.LocalRotation();
    if (glm::distance(self.Position(), dest) <= destRadius) {
        StopFlight();
        // A copy: the callback may start the next flight, which replaces the stored one.
        const Action arrived = onDestination;
        arrived();
    }
}

void BallBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("destRadius", destRadius);
    visitor.Field("flightSpeed", flightSpeed);
    visitor.Field("collider", collider);
    visitor.Field("rb", rb);
    visitor.Field("particleSystem", particleSystem);
    visitor.Field("randomRotationSpeed", randomRotationSpeed);
}

} // namespace handoff
