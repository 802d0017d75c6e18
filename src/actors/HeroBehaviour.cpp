#include "actors/HeroBehaviour.h"

#include "actors/CharacterAnimBeh.h"
#include "actors/CollisionTriggerBeh.h"
#include "actors/RagdollController.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace handoff {

ENGINE_REGISTER_COMPONENT(HeroBehaviour);

using AnimType = CharacterAnimBeh::AnimType;

HeroBehaviour::HeroBehaviour() = default;
HeroBehaviour::~HeroBehaviour() = default;

void HeroBehaviour::Init(Action onOtherHeroCollision) {
    collider->Init(
        [onOtherHeroCollision](engine::Collider& other) {
            // Only a collider on a hero's own root object counts, not one of its parts.
            if (other.GetGameObject().GetComponent<HeroBehaviour>()) onOtherHeroCollision();
        },
        [](engine::Collider&) {});
    animBeh->Init();
}

void HeroBehaviour::StartRunning() {
    if (isBallPassInProgress) return;
    catchStepsLeft = 0;
    isRunning = true;
    animBeh->StartAnim(AnimType::RunBall);
}

void HeroBehaviour::StopRunning() {
    if (isBallPassInProgress) return;
    catchStepsLeft = 0;
    isRunning = false;
    animBeh->StartAnim(AnimType::Idle2);
}

void HeroBehaviour::StartBallPassAnim(Action onComplete) {
    if (isBallPassInProgress) return;
    // The throw replaces the run: no stop animation.
    isRunning = false;
    catchStepsLeft = 0;
    isBallPassInProgress = true;
    // The callback needs its own subscription, which exists only once Subscribe returns.
    auto subscription = std::make_shared<EventSubscription>();
    engine::Ref<HeroBehaviour> self(this);
    *subscription = animBeh->SubscribeToThrow([self, subscription, onComplete = std::move(onComplete)] {
        if (HeroBehaviour* hero = self.Get()) hero->isBallPassInProgress = false;
        onComplete();
        // The event is still walking its subscribers: leave after the publication returns.
        MainThreadDispatcher::Instance()->Dispatch([subscription] { subscription->Unsubscribe(); });
    });
    throwSubscription = *subscription;
    animBeh->StartAnim(AnimType::Throw);
}

void HeroBehaviour::StartBallCatchAnim() {
    animBeh->StartAnim(AnimType::Catch);
}

void HeroBehaviour::CatchThenRun() {
    if (isBallPassInProgress) return;
    // The catch is made on the run: the body keeps the run's pace (the levels' timing is the
    // run's), only the run's animation waits until the catch has played.
    isRunning = true;
    StartBallCatchAnim();
    // Counted in physics steps, so the run starts at the same step in every run of a level.
    const float steps = catchSeconds / engine::Time::FixedDeltaTime();
    catchStepsLeft = std::max(1, static_cast<int>(std::lround(steps)));
}

void HeroBehaviour::SetHighlighted(bool highlighted) {
    if (engine::GameObject* ring = highlight.Get()) ring->SetActive(highlighted);
}

bool HeroBehaviour::IsHighlighted() const {
    const engine::GameObject* ring = highlight.Get();
    return ring && ring->ActiveSelf();
}

void HeroBehaviour::SetRagdollActive(bool v) {
    animBeh->animator->SetEnabled(!v);
    collider->GetCollider()->SetEnabled(!v);
    ragdollBeh->SetActive(v);
}

void HeroBehaviour::ApplyExplosionForce(float force, const glm::vec3& position) {
    ragdollBeh->ApplyExplosionForce(position, force);
}

engine::Transform* HeroBehaviour::GetBallSpot() const {
    return ballSpot.Get();
}

engine::Transform* HeroBehaviour::GetBallTargetPoint() const {
    return ballTargetPoint.Get();
}

engine::Rigidbody* HeroBehaviour::GetRigidbody() const {
    return rigidbody.Get();
}

void HeroBehaviour::FixedUpdate() {
    if (catchStepsLeft > 0 && --catchStepsLeft == 0) StartRunning();
    if (!isRunning) return;
    // Always along the course, whatever the hero faces; a position request, so the body
    // sweeps its trigger through whatever lies on the way.
    engine::Rigidbody& body = *rigidbody;
    body.MovePosition(body.Position() + glm::vec3(0.0f, 0.0f, speed * engine::Time::FixedDeltaTime()));
}

void HeroBehaviour::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("collider", collider);
    visitor.Field("rigidbody", rigidbody);
    visitor.Field("speed", speed);
    visitor.Field("ballSpot", ballSpot);
    visitor.Field("animBeh", animBeh);
    visitor.Field("ballTargetPoint", ballTargetPoint);
    visitor.Field("ragdollBeh", ragdollBeh);
    visitor.Field("catchSeconds", catchSeconds);
    visitor.Field("highlight", highlight);
}

} // namespace handoff
