#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {
class Collider;
class Rigidbody;
} // namespace engine

namespace handoff {

// A collectable coin. Any hero's own collider entering its trigger picks it up once: the
// callback runs, the coin's collider turns off, the coin is destroyed at the end of the frame
// and the registry's pick-up effect is shown where it was for 2 seconds.
//
// Template fields (the coin prefab, assets/Prefabs/Coin.json): "collider", "rigidbody".
// Tuning in the prefab: a trigger sphere of radius 0.55 centred 1 unit up (a running hero's
// chest), the model at that height, a kinematic body, and a RotationBeh spinning it at 180°/s
// about its vertical axis.
class CoinBehaviour final : public engine::Component {
    ENGINE_COMPONENT(CoinBehaviour)
public:
    using Action = std::function<void()>;

    // How long the pick-up effect stays.
    static constexpr float kPickUpFxSeconds = 2.0f;
    // Speed of StartLocalPosAnim, units per second.
    static constexpr float kLocalMoveSpeed = 6.0f;
    // Duration of StartLocalPosAnim's turn back to no rotation.
    static constexpr float kLocalRotateSeconds = 0.3f;

    CoinBehaviour();
    ~CoinBehaviour() override;

    // Stores the pick-up callback (the level controller may also set `onPickedUp` directly).
    void Init(Action onPickedUp);
    // Completes any tween on the coin's node, then moves it within its parent to `to` at
    // 6 units/s (ease-in) while turning it back to no rotation in 0.3 s; `onEnd`, if given,
    // runs when the move completes.
    void StartLocalPosAnim(const glm::vec3& to, Action onEnd);

    // nullptr when unset or destroyed.
    engine::Rigidbody* GetRigidbody() const;
    engine::Collider* GetCollider() const;

    void Describe(engine::FieldVisitor& visitor) override;
    void OnTriggerEnter(engine::Collider& other) override;

    // Set in the template.
    engine::Ref<engine::Collider> collider;
    engine::Ref<engine::Rigidbody> rigidbody;
    // Required before play: runs once per pick-up.
    Action onPickedUp;
};

} // namespace handoff
