#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>
#include <vector>

namespace engine {
class Rigidbody;
class Transform;
} // namespace engine

namespace handoff {

class CharacterAnimBeh;
class CollisionTriggerBeh;
class HeroBehaviour;

// A defender, on the enemy's root object. It stands, or walks a closed loop through the
// direct children of `waypointsContainer` (in child order), turning smoothly toward each;
// its trigger volume reports every hero and every ball that enters it to the level
// controller, which decides what a contact means.
//
// Template fields (the enemy prefab, assets/Prefabs/Enemy.json): "collider" (the trigger
// volume), "rb", "ballSpot", "speed", "waypointsContainer", "animBeh".
// Tuning in the prefab: speed 3 units/s (half a hero's run, so a well-timed pass gets by);
// a kinematic body; a trigger capsule of radius 0.6 and height 1.9, a little wider than a
// hero, which is the enemy's whole reach; the ball spot is the model's "BallSocket" node,
// which rides in the hand. The prefab's own "Waypoints" child is empty, so an enemy stands
// unless its level gives it a patrol: a level template overrides "waypointsContainer" with a
// node of the level whose children are the waypoints, e.g.
//   {"template": "Prefabs/Enemy", "overrides": [{"path": "", "components": [{"type": "EnemyBeh",
//     "fields": {"waypointsContainer": {"ref": "Patrols/Enemy1"}}}]}]}
class EnemyBeh final : public engine::Component {
    ENGINE_COMPONENT(EnemyBeh)
public:
    using HeroCollisionAction = std::function<void(EnemyBeh&, HeroBehaviour&)>;
    using BallCollisionAction = std::function<void(EnemyBeh&)>;

    // Arrival at a waypoint: the distance after a move request must be below this.
    static constexpr float kArrivalDistance = 0.25f;
    // Share of the remaining heading difference turned per physics step.
    static constexpr float kTurnFactor = 0.1f;
    // How long PlayCatchAnim shows the catch before going back.
    static constexpr float kCatchAnimSeconds = 0.5f;

    EnemyBeh();
    ~EnemyBeh() override;

    // Wires the enemy for one level, before its first physics step. Both callbacks must be
    // given: a hero's own collider entering the volume reports (this, hero), a ball's own
    // collider reports (this); an object with both gets both calls, hero first. Collects the
    // waypoints and moves them under the enemy's parent, where they stay fixed in the world.
    void Init(HeroCollisionAction onHeroCollision, BallCollisionAction onBallCollision);
    // Shows Catch for half a second, then the animation that played before.
    void PlayCatchAnim();
    // No further contact is reported; the patrol goes on.
    void DisableTrigger();
    // nullptr when unset or destroyed.
    engine::Transform* GetBallSpot() const;

    // The patrol built by Init, and the index of the waypoint being approached.
    const std::vector<engine::Ref<engine::Transform>>& Waypoints() const { return waypoints; }
    int CurrentWaypointIndex() const { return currentWaypointIndex; }

    void Describe(engine::FieldVisitor& visitor) override;

    // Set in the template.
    engine::Ref<CollisionTriggerBeh> collider;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Transform> ballSpot;
    float speed = 0.0f;
    engine::Ref<engine::Transform> waypointsContainer;
    engine::Ref<CharacterAnimBeh> animBeh;

protected:
    void FixedUpdate() override;

private:
    std::vector<engine::Ref<engine::Transform>> waypoints;
    int currentWaypointIndex = 0;
};

} // namespace handoff
