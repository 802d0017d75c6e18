#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {
class Collider;
class ParticleEmitter;
class Rigidbody;
class Transform;
} // namespace engine

namespace handoff {

class HeroBehaviour;

// The level's one ball. It is held (a child of a holder's ball spot) or flies straight, at a
// constant speed and with a spin, toward a destination node that it re-reads every physics
// step, and reports the arrival through the flight's callback. Its collider is on during a
// flight so that enemies' trigger volumes can take it.
//
// Template fields (the ball prefab, assets/Prefabs/Ball.json): "destRadius", "flightSpeed",
// "collider", "rb", "particleSystem", "randomRotationSpeed".
// Tuning in the prefab: flightSpeed 30 units/s (a 12-unit pass takes about 0.4 s, quick but
// still interceptable by a defender standing in the lane); destRadius 1 (the catch tween
// covers the last unit); spin (420, 300, 160) degrees/s; a trigger sphere of radius 0.2 (the
// model is 0.22 across, the margin makes a grazing defender count); a kinematic body; a
// trail emitter of 40 particles a second living 0.35 s.
class BallBeh final : public engine::Component {
    ENGINE_COMPONENT(BallBeh)
public:
    using Action = std::function<void()>;

    // Length of the glide into a holder's ball spot.
    static constexpr float kBindSeconds = 0.33f;

    BallBeh();
    ~BallBeh() override;

    // Attaches the ball to `v` keeping its world pose, after rewinding any tween on the ball's
    // node (so an unfinished glide puts it back where that glide began). `v` nullptr: the ball
    // becomes a scene root where it is, no tween. Otherwise `instantly` snaps it onto `v`,
    // else it glides there in 0.33 s.
    void BindTo(engine::Transform* v, bool instantly);
    // Flies toward the node `to`; `onDestination` (required) runs on arrival, after the
    // flight has ended. A flight in progress is re-targeted and its callback is dropped.
    // `from` only names the thrower in the log line. Does not detach the ball.
    void StartFlight(HeroBehaviour& from, engine::Transform& to, Action onDestination);
    // Flies toward a fixed world point, through a node the ball creates once and reuses.
    void StartFlight(HeroBehaviour& from, const glm::vec3& to, Action onDestination);
    // Ends a flight without its callback and turns the collider off.
    void StopFlight();
    void ForceSetColliderActive(bool v);
    // Hands the ball to the physics engine: velocity flightSpeed toward the flight's
    // destination, a dynamic body, collider on; the ball no longer moves itself. Needs a
    // flight started before.
    void EnablePhysicMoving();
    // Trail emission on or off; particles in the air live out their lifetime.
    void SetFxActive(bool v);

    // The ball is flying toward FlightDest().
    bool IsInFlight() const { return isFly; }
    engine::Transform* FlightDest() const;
    bool IsPhysicMoving() const { return isPhysicMoving; }
    // The node made for flights to fixed points; nullptr before the first one.
    engine::Transform* InnerTargetPoint() const;

    void Describe(engine::FieldVisitor& visitor) override;

    // Set in the template.
    float destRadius = 1.0f;
    float flightSpeed = 0.0f;
    engine::Ref<engine::Collider> collider;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::ParticleEmitter> particleSystem;
    glm::vec3 randomRotationSpeed{0.0f};

protected:
    void FixedUpdate() override;

private:
    void RewindTweens();

    bool isFly = false;
    engine::Ref<engine::Transform> flightDest;
    Action onDestination;
    engine::Ref<engine::Transform> innerTargetPoint;
    bool isPhysicMoving = false;
    // The spin's own Euler angles and the rotation they gave (see FixedUpdate).
    glm::vec3 spinAngles{0.0f};
    glm::quat spinRotation{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace handoff
