#include "actors/EnemyBeh.h"

#include "actors/BallBeh.h"
#include "actors/CharacterAnimBeh.h"
#include "actors/CollisionTriggerBeh.h"
#include "actors/HeroBehaviour.h"
#include "foundation/Initializer.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <cmath>

namespace handoff {

ENGINE_REGISTER_COMPONENT(EnemyBeh);

using AnimType = CharacterAnimBeh::AnimType;

namespace {

// Interpolates angles in degrees by `t`, the shorter way round.
float LerpAngle(float from, float to, float t) {
    float delta = std::fmod(to - from, 360.0f);
    if (delta < 0.0f) delta += 360.0f;
    if (delta > 180.0f) delta -= 360.0f;
    return from + delta * t;
}

} // namespace

EnemyBeh::EnemyBeh() = default;
EnemyBeh::~EnemyBeh() = default;

void EnemyBeh::Init(HeroCollisionAction onHeroCollision, BallCollisionAction onBallCollision) {
    engine::Ref<EnemyBeh> self(this);
    collider->Init(
        [self, onHeroCollision, onBallCollision](engine::Collider& other) {
            engine::GameObject& entering = other.GetGameObject();
            if (HeroBehaviour* hero = entering.GetComponent<HeroBehaviour>()) onHeroCollision(*self, *hero);
            // Independently of the hero test: an object with both gets both reports.
            if (entering.GetComponent<BallBeh>()) onBallCollision(*self);
        },
        [](engine::Collider&) {});

    waypoints.clear();
    if (engine::Transform* container = waypointsContainer.Get()) {
        for (int i = 0; i < container->ChildCount(); ++i)
            waypoints.emplace_back(container->GetChild(i));
        // Out of the container (and out of the enemy, if it sits below it): the patrol stays
        // put in the world while the enemy walks.
        engine::Transform* parent = GetTransform().Parent();
        for (auto& waypoint : waypoints)
            waypoint->SetParent(parent, true);
    }

    animBeh->Init();
    if (waypoints.size() > 1) animBeh->StartAnim(AnimType::Run);
}

void EnemyBeh::PlayCatchAnim() {
    const AnimType before = animBeh->GetCurrentAnim();
    animBeh->StartAnim(AnimType::Catch);
    engine::Ref<CharacterAnimBeh> driver = animBeh;
    Initializer::InvokeAfterTime(
        [driver, before] {
            if (CharacterAnimBeh* d = driver.Get()) d->StartAnim(before);
        },
        kCatchAnimSeconds);
}

void EnemyBeh::DisableTrigger() {
    collider->SetEnabled(false);
}

engine::Transform* EnemyBeh::GetBallSpot() const {
    return ballSpot.Get();
}

void EnemyBeh::FixedUpdate() {
    if (waypoints.size() < 2) return;
    engine::Rigidbody& body = *rb;
    const glm::vec3 target = waypoints[static_cast<size_t>(currentWaypointIndex)]->Position();
    const glm::vec3 position = body.Position();
    const glm::vec3 d = target - position;
    const float length = glm::length(d);
    const glm::vec3 direction = length > 0.0f ? d / length : glm::vec3(0.0f);
    body.MovePosition(position + direction * engine::Time::FixedDeltaTime() * speed);

    const float targetHeading = engine::EulerFromQuat(engine::LookRotation(d)).y;
    const float currentHeading = engine::EulerFromQuat(body.Rotation()).y;
    const float heading = LerpAngle(currentHeading, targetHeading, kTurnFactor);
    body.MoveRotation(engine::QuatFromEuler({0.0f, heading, 0.0f}));

    // The body reports its pose as of the last step, so this is the distance before this
    // step's move: arrival is seen one step after the body comes within reach.
    if (glm::distance(body.Position(), target) < kArrivalDistance)
        currentWaypointIndex = (currentWaypointIndex + 1) % static_cast<int>(waypoints.size());
}

void EnemyBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("collider", collider);
    visitor.Field("rb", rb);
    visitor.Field("ballSpot", ballSpot);
    visitor.Field("speed", speed);
    visitor.Field("waypointsContainer", waypointsContainer);
    visitor.Field("animBeh", animBeh);
}

} // namespace handoff
