/*
 * Gives the level's exit its contact callbacks, the point the final throw flies to, and an
 * animation that LevelController starts when the ball arrives.
 */
#include "game/LevelExitBeh.h"

#include "actors/CollisionTriggerBeh.h"
#include "platform/anim/Animator.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(LevelExitBeh);

LevelExitBeh::LevelExitBeh() = default;
LevelExitBeh::~LevelExitBeh() = default;

void LevelExitBeh::Init(Callback onEnter, Callback onExit) {
    collider->Init(std::move(onEnter), std::move(onExit));
}

engine::Transform* LevelExitBeh::GetTargetPoint() const {
    return targetPoint.Get();
}

void LevelExitBeh::StartAnim() {
    // Only ever switches the animator on; no method here switches it off again.
    animatorBeh->SetEnabled(true);
}

void LevelExitBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("collider", collider);
    visitor.Field("targetPoint", targetPoint);
    visitor.Field("animatorBeh", animatorBeh);
}

} // namespace handoff
