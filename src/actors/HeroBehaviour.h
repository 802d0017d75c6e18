#pragma once

#include "foundation/EventSubscription.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {
class GameObject;
class Rigidbody;
class Transform;
} // namespace engine

namespace handoff {

class CharacterAnimBeh;
class CollisionTriggerBeh;
class RagdollController;

// One team-mate on the course, on the hero's root object. It runs (+z only, whatever it
// faces), stops, plays its throw and catch, reports another hero entering its trigger volume
// and switches to its ragdoll. It knows nothing of the ball or the rules: the level
// controller decides everything and drives it by these calls.
//
// Template fields (the hero prefab, assets/Prefabs/Hero.json): "collider" (the trigger
// volume), "rigidbody", "speed", "ballSpot", "animBeh", "ballTargetPoint", "ragdollBeh".
// Tuning in the prefab: speed 6 units/s (a brisk jog that leaves about two seconds between
// team-mates spaced 12 apart); a kinematic body moved by position requests; a trigger capsule
// of radius 0.45 and height 1.8 around the body, on the root next to this component (other
// heroes, enemies, coins and the exit recognise a hero by it); the ball spot at the rest
// place of the model's "BallSocket" node, between the hands in front of the chest; the ball
// target point 1.3 above the feet, in front of the chest; "catchSeconds" 0.4: a receiver
// stands for that long in its catch (the clip is 0.6 s; its hands close on the ball in the
// first 0.4) before the run takes over, so the catch reads. The model node carries the
// animator and its driver, the ragdoll (Prefabs/Ragdoll) sits on the model's bones.
// "highlight" (optional): the ring at the hero's feet shown while it is the next receiver.
class HeroBehaviour final : public engine::Component {
    ENGINE_COMPONENT(HeroBehaviour)
public:
    using Action = std::function<void()>;

    HeroBehaviour();
    ~HeroBehaviour() override;

    // Wires the hero for one level, before any other call: another hero's own collider
    // entering `collider` invokes `onOtherHeroCollision`; it also initialises the animation
    // driver (which creates its throw-completed event).
    void Init(Action onOtherHeroCollision);
    // Unless a throw is in progress: running on, animation RunBall.
    void StartRunning();
    // Unless a throw is in progress: running off, animation Idle2.
    void StopRunning();
    // Stops the run and starts the throw; `onComplete` runs once, when the throw animation
    // signals its end. Ignored (and `onComplete` dropped) while a throw is in progress.
    void StartBallPassAnim(Action onComplete);
    // Animation Catch (the driver itself ignores it while a throw plays).
    void StartBallCatchAnim();
    // Catch, standing, for catchSeconds of physics steps, then StartRunning. A throw or a stop
    // asked meanwhile cancels the run that was to follow.
    void CatchThenRun();
    // A catch is playing and its run has not started yet.
    bool IsCatching() const { return catchStepsLeft > 0; }
    // Shows or hides the receiver's ring (nothing without one).
    void SetHighlighted(bool highlighted);
    bool IsHighlighted() const;
    // `v` true: animator and trigger collider off, ragdoll physical; false: the reverse.
    // The running flag is left as it is.
    void SetRagdollActive(bool v);
    // Pushes the ragdoll's bones away from `position`; the ragdoll must be active first.
    void ApplyExplosionForce(float force, const glm::vec3& position);

    // The template's nodes and body; nullptr when unset or destroyed.
    engine::Transform* GetBallSpot() const;
    engine::Transform* GetBallTargetPoint() const;
    engine::Rigidbody* GetRigidbody() const;

    // The running flag: while true the hero moves speed × 0.02 along +z every physics step.
    // Writing it starts or stops the movement without touching the animation.
    bool IsRunning() const { return isRunning; }
    void SetIsRunning(bool value) { isRunning = value; }
    // A throw has started and has not signalled its end yet.
    bool IsBallPassInProgress() const { return isBallPassInProgress; }

    void Describe(engine::FieldVisitor& visitor) override;

    // Set in the template; the level controller reads ballSpot, rigidbody and ragdollBeh.
    engine::Ref<CollisionTriggerBeh> collider;
    engine::Ref<engine::Rigidbody> rigidbody;
    float speed = 0.0f;
    engine::Ref<engine::Transform> ballSpot;
    engine::Ref<CharacterAnimBeh> animBeh;
    engine::Ref<engine::Transform> ballTargetPoint;
    engine::Ref<RagdollController> ragdollBeh;
    float catchSeconds = 0.4f;
    engine::Ref<engine::GameObject> highlight;

protected:
    void FixedUpdate() override;

private:
    void OnThrowCompleted(const Action& onComplete);

    bool isRunning = false;
    bool isBallPassInProgress = false;
    // Physics steps until a catch hands over to the run; 0 when no catch is playing.
    int catchStepsLeft = 0;
    EventSubscription throwSubscription;
};

} // namespace handoff
