/*
 * Drives a character's animator through named triggers and reports the end of a throw to
 * subscribers. Init has to run first: it hooks the offset resolvers, fires the starting trigger
 * and creates the event that SubscribeToThrow and OnThrowAnimCompleted need. A throw locks out
 * other animations until its completion is reported, which InvokeNamed can do by name.
 */
#include "actors/CharacterAnimBeh.h"

#include "actors/AnimationOffsetResolver.h"
#include "foundation/Initializer.h"
#include "platform/anim/Animator.h"
#include "platform/core/Errors.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(CharacterAnimBeh);

CharacterAnimBeh::CharacterAnimBeh() = default;
CharacterAnimBeh::~CharacterAnimBeh() = default;

std::string_view CharacterAnimBeh::Name(AnimType type) {
    switch (type) {
    case AnimType::Idle1:
        return "Idle1";
    case AnimType::Idle2:
        return "Idle2";
    case AnimType::Sidestep:
        return "Sidestep";
    case AnimType::Throw:
        return "Throw";
    case AnimType::Catch:
        return "Catch";
    case AnimType::Run:
        return "Run";
    case AnimType::RunBall:
        return "RunBall";
    }
    // A value outside the enum gives an empty name.
    return {};
}

void CharacterAnimBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("currentAnim", currentAnim);
    visitor.Field("animator", animator);
}

void CharacterAnimBeh::Init() {
    offsetResolvers = animator->GetBehaviours<AnimationOffsetResolver>();
    // The resolvers hold these callbacks, so they capture a checked reference instead of a bare
    // pointer, which could dangle once the component is destroyed.
    const engine::Ref<CharacterAnimBeh> self(this);
    for (const auto& resolver : offsetResolvers) {
        resolver->onEnter = [self] {
            if (CharacterAnimBeh* driver = self.Get()) driver->ResetOffset();
        };
        // An empty function replaces any exit callback set before.
        resolver->onExit = [] {};
    }
    animator->SetTrigger(Name(currentAnim));
    throwAnimCompletedEvent = std::make_unique<BaseEvent<>>();
}

void CharacterAnimBeh::ResetOffset() {
    animator->SetApplyRootMotion(false);
    // Root motion has carried the model away from the character's root; put it back once the
    // frame's animation is done, then let root motion run again from there.
    const engine::Ref<CharacterAnimBeh> self(this);
    Initializer::InvokeAfterFrames(
        [self] {
            // The character may be destroyed during the wait; nothing is then left to reset.
            CharacterAnimBeh* driver = self.Get();
            if (!driver) return;
            engine::Transform& node = driver->GetTransform();
            node.SetLocalPosition({0.0f, 0.0f, 0.0f});
            node.SetLocalEulerAngles({0.0f, 0.0f, 0.0f});
            driver->animator->SetApplyRootMotion(true);
        },
        1);
}

void CharacterAnimBeh::StartAnim(AnimType type) {
    // Requests made during a throw are dropped, not queued, and that includes another Throw.
    if (throwAnimInProgress) return;
    // A trigger fired earlier and not consumed yet would otherwise still fire later.
    animator->ResetAllTriggers();
    currentAnim = type;
    animator->SetTrigger(Name(type));
    if (type == AnimType::Throw) throwAnimInProgress = true;
}

EventSubscription CharacterAnimBeh::SubscribeToThrow(Action action) {
    if (!throwAnimCompletedEvent) throw engine::PlainError();
    return throwAnimCompletedEvent->Subscribe(std::move(action));
}

void CharacterAnimBeh::OnThrowAnimCompleted() {
    // The lock is released before publishing, so a subscriber can start the next animation from
    // its callback.
    throwAnimInProgress = false;
    if (!throwAnimCompletedEvent) throw engine::PlainError();
    throwAnimCompletedEvent->Publish();
}

void CharacterAnimBeh::OnStepCycleCompleted() {}

// The result tells whether the name was known; OnStepCycleCompleted does nothing yet still counts
// as handled.
bool CharacterAnimBeh::InvokeNamed(std::string_view operation) {
    if (operation == "OnThrowAnimCompleted") {
        OnThrowAnimCompleted();
        return true;
    }
    if (operation == "OnStepCycleCompleted") {
        OnStepCycleCompleted();
        return true;
    }
    return false;
}

} // namespace handoff
