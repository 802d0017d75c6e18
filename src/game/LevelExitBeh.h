#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {
class Animator;
class Collider;
class Transform;
} // namespace engine

namespace handoff {

class CollisionTriggerBeh;

// The level exit (the goal): its trigger volume, the point the final pass flies to and in
// which the ball comes to rest, and its animation, which stays off until the ball arrives.
//
// Template fields: "collider" (the CollisionTriggerBeh of the volume), "targetPoint" (a
// node), "animatorBeh" (the exit's Animator, disabled in the template).
class LevelExitBeh final : public engine::Component {
    ENGINE_COMPONENT(LevelExitBeh)
public:
    using Callback = std::function<void(engine::Collider&)>;

    LevelExitBeh();
    ~LevelExitBeh() override;

    // Installs both callbacks on the exit's trigger volume (both required).
    void Init(Callback onEnter, Callback onExit);
    engine::Transform* GetTargetPoint() const;
    // Enables the animator, so the exit's animation starts.
    void StartAnim();

    void Describe(engine::FieldVisitor& visitor) override;

    engine::Ref<CollisionTriggerBeh> collider;
    engine::Ref<engine::Transform> targetPoint;
    engine::Ref<engine::Animator> animatorBeh;
};

} // namespace handoff
