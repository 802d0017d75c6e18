/*
 * Runs a coin from placement to pick-up. Init stores the callback that a hero's entry into the
 * trigger later invokes, and StartLocalPosAnim can slide the coin to a spot inside its parent
 * beforehand. The pick-up path goes one way: report, silence the collider, schedule destruction,
 * then spawn a short-lived effect where the coin stood.
 */
#include "actors/CoinBehaviour.h"

#include "actors/HeroBehaviour.h"
#include "foundation/Utils.h"
#include "game/PrefabsLocator.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/tween/Tweens.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(CoinBehaviour);

CoinBehaviour::CoinBehaviour() = default;
CoinBehaviour::~CoinBehaviour() = default;

void CoinBehaviour::Init(Action onPickedUp) {
    this->onPickedUp = std::move(onPickedUp);
}

void CoinBehaviour::StartLocalPosAnim(const glm::vec3& to, Action onEnd) {
    engine::Transform& self = GetTransform();
    engine::tween::Kill(self, true);
    // With speedBased set, the duration field holds a speed, so 3 units take 3 / 6 = 0.5 s. The
    // turn below always lasts 0.3 s, so on moves under 1.8 units `onEnd` runs before the turn is
    // over.
    engine::tween::LocalMove(self, to,
                             {.duration = kLocalMoveSpeed,
                              .speedBased = true,
                              .ease = engine::Ease::InQuad,
                              .onComplete = [onEnd = std::move(onEnd)] { Utils::SafeInvoke(onEnd); }});
    engine::tween::LocalRotate(self, glm::vec3(0.0f), {.duration = kLocalRotateSeconds});
}

engine::Rigidbody* CoinBehaviour::GetRigidbody() const {
    return rigidbody.Get();
}

engine::Collider* CoinBehaviour::GetCollider() const {
    return collider.Get();
}

void CoinBehaviour::OnTriggerEnter(engine::Collider& other) {
    // Any hero collects, holder or not; a hero's parts, the ball or a defender do not.
    if (!Enabled() || !other.GetGameObject().GetComponent<HeroBehaviour>()) return;
    onPickedUp();
    // Destruction waits for the end of the frame, so a second hero entering before then would
    // collect the coin again if its collider stayed on.
    collider->SetEnabled(false);
    const glm::vec3 where = GetTransform().Position();
    engine::Destroy(GetGameObject());

    std::shared_ptr<const engine::Template> fxPref = PrefabsLocator::Instance()->GetPickedUpFxPref();
    // The pick-up has already been reported and the coin is already going; a missing effect does
    // not undo that.
    if (!fxPref) throw engine::MissingReferenceError("the template registry has no pick-up effect");
    engine::GameObject* fx = engine::Instantiate(*fxPref, where, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (!fx) throw engine::MissingReferenceError("the pick-up effect could not be instantiated");
    engine::Destroy(*fx, kPickUpFxSeconds);
}

void CoinBehaviour::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("collider", collider);
    visitor.Field("rigidbody", rigidbody);
}

} // namespace handoff
