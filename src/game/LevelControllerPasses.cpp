// The pass flow of LevelController: the pass to a team-mate and the catch, the final pass
// into the exit, and the interceptions. Each pass is a chain of steps handing over through
// callbacks (the end of the throw, the arrival of the ball); nothing waits or polls.
#include "game/LevelController.h"

#include "actors/BallBeh.h"
#include "actors/CameraController.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "actors/RagdollController.h"
#include "foundation/Utils.h"
#include "game/LevelExitBeh.h"
#include "game/LineMarkerBeh.h"
#include "platform/core/Errors.h"
#include "platform/audio/Sound.h"
#include "platform/core/GameObject.h"
#include "platform/haptics/Haptics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tweens.h"

#include <algorithm>
#include <cmath>

namespace handoff {

namespace {

constexpr float kLookAtSeconds = 0.3f;
constexpr float kReceiverTurnSeconds = 0.25f;
constexpr float kCatcherTurnSeconds = 0.3f;
constexpr float kSettleSeconds = 0.5f;

// The signed angle in degrees (-180..180) from `from` to `to` about world up; positive turns
// +z toward +x.
float SignedAngleAboutUp(const glm::vec3& from, const glm::vec3& to) {
    const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denominator < 1e-15f) return 0.0f;
    const float cosine = std::clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f);
    const float angle = glm::degrees(std::acos(cosine));
    const float side = glm::dot(engine::kUp, glm::cross(from, to));
    return side < 0.0f ? -angle : angle;
}

} // namespace

void LevelController::StartBallPass(HeroBehaviour& from, HeroBehaviour& to) {
    if (&from != currentHero.Get()) throw engine::PlainError();
    OnPassStarted();
    engine::Transform& thrower = currentHero->GetTransform();
    engine::tween::SmoothRewind(thrower);
    engine::tween::LookAt(thrower, to.GetTransform().Position(), {.duration = kLookAtSeconds}, freeYAxis,
                          engine::kUp);
    DoRotateTowards(*to.rigidbody, thrower.Position(), kReceiverTurnSeconds, nullptr);

    const int generation = levelGeneration;
    engine::Ref<LevelController> self(this);
    engine::Ref<HeroBehaviour> passer(from);
    engine::Ref<HeroBehaviour> receiver(to);
    currentHero->StartBallPassAnim([self, generation, passer, receiver] {
        LevelController* controller = self.Get();
        if (!controller || !controller->IsCurrent(generation) || !passer || !receiver) return;
        controller->instancesLocator->Camera()->SetFovEffectActive(true);
        engine::Sound::Play("Throw");
        engine::Haptics::Vibrate(engine::HapticStrength::Light);
        controller->ball->BindTo(nullptr, false);
        controller->ball->StartFlight(*passer, *receiver->ballTargetPoint, [self, generation, receiver] {
            LevelController* arrived = self.Get();
            if (!arrived || !arrived->IsCurrent(generation) || !receiver) return;
            arrived->instancesLocator->Camera()->SetFovEffectActive(false);
            arrived->InitiateBallCatching(*receiver);
        });
    });
    // From here until the catch taps are ignored and enemies touching the thrower do nothing.
    currentHero.Reset();
}

void LevelController::InitiateBallCatching(HeroBehaviour& hero) {
    currentHero = engine::Ref<HeroBehaviour>(hero);
    // The catch plays standing before the run takes over.
    hero.CatchThenRun();
    engine::Sound::Play("Catch");
    DoRotateTowards(*hero.rigidbody, hero.GetTransform().Position() + engine::kForward, kCatcherTurnSeconds,
                    nullptr);
    ball->BindTo(hero.GetBallSpot(), false);
    UpdateNextHero();
    SetLineMarkerShown(true);
}

void LevelController::DoRotateTowards(engine::Rigidbody& obj, const glm::vec3& point, float duration,
                                      Action onEnd) {
    const glm::vec3 d = point - obj.Position();
    const glm::vec3 flat(d.x, 0.0f, d.z);
    const float angle = SignedAngleAboutUp(obj.GetTransform().Forward(), flat);
    engine::tween::SmoothRewind(obj);
    engine::tween::TurnAboutUp(obj, angle, {.duration = duration, .onComplete = [onEnd = std::move(onEnd)] {
                                                Utils::SafeInvoke(onEnd);
                                            }});
}

void LevelController::StartFinishBallPass(HeroBehaviour& from) {
    if (&from != currentHero.Get()) throw engine::PlainError();
    OnPassStarted();
    const int generation = levelGeneration;
    engine::Ref<LevelController> self(this);
    engine::Ref<HeroBehaviour> passer(from);
    // No turn, and the holder stays set during the throw: an enemy can still intercept it.
    currentHero->StartBallPassAnim([self, generation, passer] {
        LevelController* controller = self.Get();
        if (!controller || !controller->IsCurrent(generation) || !passer) return;
        engine::Transform& target = *controller->instancesLocator->LevelExit()->GetTargetPoint();
        controller->instancesLocator->Camera()->SetFovEffectActive(true);
        engine::Sound::Play("Throw");
        engine::Haptics::Vibrate(engine::HapticStrength::Light);
        controller->currentHero.Reset();
        BallBeh& flying = *controller->ball;
        flying.BindTo(nullptr, false);
        engine::Ref<engine::Transform> targetRef(target);
        flying.StartFlight(*passer, target, [self, generation, targetRef] {
            LevelController* arrived = self.Get();
            if (!arrived || !arrived->IsCurrent(generation) || !targetRef) return;
            arrived->instancesLocator->LevelExit()->StartAnim();
            engine::Sound::Play("Goal");
            arrived->BurstConfetti(targetRef->Position());
            engine::Haptics::Vibrate(engine::HapticStrength::Medium);
            BallBeh& settled = *arrived->ball;
            engine::Transform& node = settled.GetTransform();
            node.SetParent(targetRef.Get(), true);
            settled.SetEnabled(false);
            engine::tween::Rewind(node);
            engine::tween::LocalMove(node, glm::vec3(0.0f), {.duration = kSettleSeconds});
            engine::tween::LocalRotate(node, glm::vec3(0.0f), {.duration = kSettleSeconds});
            for (engine::Rigidbody* body :
                 settled.GetGameObject().GetComponentsInChildren<engine::Rigidbody>(false))
                body->SetIsKinematic(true);
            arrived->instancesLocator->Camera()->SetEnabled(false);
            settled.SetFxActive(false);
            arrived->OnComplete();
        });
        // Switched on by the flight's start: the last pass flies to the exit untouchable.
        flying.ForceSetColliderActive(false);
    });
}

void LevelController::OnHeroContact(HeroBehaviour& hero) {
    HeroBehaviour* holder = currentHero.Get();
    if (!holder || holder == &hero) return;
    // Not gated by the first tap, and the aim line stays as it is: only a tapped pass hides it.
    StartBallPass(*holder, hero);
}

void LevelController::OnExitContact(engine::Collider& other) {
    HeroBehaviour* hero = other.GetGameObject().GetComponent<HeroBehaviour>();
    if (hero && hero == currentHero.Get()) StartFinishBallPass(*hero);
}

void LevelController::OnHeroIntercepted(EnemyBeh& enemy, HeroBehaviour& hero) {
    if (&hero != currentHero.Get()) return;
    // The defeat reaches the session before the holder falls.
    OnBallTakedAway(enemy);
    hero.SetRagdollActive(true);
    hero.ragdollBeh->ApplyExplosionForce(
        enemy.GetTransform().Position() + glm::vec3(0.0f, kKnockDownLift, 0.0f), kKnockDownForce);
}

} // namespace handoff
