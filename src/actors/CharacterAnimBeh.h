#pragma once

#include "foundation/BaseEvent.h"
#include "foundation/EventSubscription.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {
class Animator;
}

namespace handoff {

class AnimationOffsetResolver;

// The driver between a hero or an enemy and its animator, on the character's model node
// next to the animator. Characters ask for an animation kind; the driver fires the animator
// trigger of that name, ignores every request while a throw plays, and publishes
// throwAnimCompletedEvent when the throw clip signals the release. States that carry an
// AnimationOffsetResolver snap the model back onto the character's root at the end of the
// frame in which they are entered, removing the drift of root motion.
//
// Scene fields: "currentAnim" (the kind to start with, as its number; Idle1 by default) and
// "animator" (a reference to the animator's object).
class CharacterAnimBeh final : public engine::Component {
    ENGINE_COMPONENT(CharacterAnimBeh)
public:
    // The kinds, whose names are also the animator's trigger names.
    enum class AnimType : std::int32_t {
        Idle1 = 0,
        Idle2 = 1,
        Sidestep = 2,
        Throw = 3,
        Catch = 4,
        Run = 5,
        RunBall = 6
    };
    static std::string_view Name(AnimType type);

    using Action = std::function<void()>;

    CharacterAnimBeh();
    ~CharacterAnimBeh() override;

    // Prepares the driver for a level, before any other call: hands every offset resolver
    // of the animator's states the offset reset, fires the trigger of currentAnim and makes a
    // new, empty throw event (subscriptions to an earlier one do not carry over).
    // Throws engine::MissingReferenceError when the animator is not set.
    void Init();
    // Requests a kind: ignored entirely while a throw is in progress. Otherwise clears every
    // pending trigger, records the kind and fires its trigger; a Throw locks the driver until
    // OnThrowAnimCompleted.
    void StartAnim(AnimType type);
    // Subscribes `action` to the throw event made by the last Init. Throws engine::PlainError
    // before Init.
    EventSubscription SubscribeToThrow(Action action);

    // Animation event hooks. The throw's releases the lock, then publishes the throw event, so
    // a subscriber may request the next kind at once. Before Init it throws engine::PlainError
    // (after releasing the lock).
    void OnThrowAnimCompleted();
    // Raised by the run clips at each step cycle; nothing to do.
    void OnStepCycleCompleted();
    bool InvokeNamed(std::string_view operation) override;

    engine::Animator* GetAnimator() const { return animator.Get(); }
    AnimType GetCurrentAnim() const { return currentAnim; }
    bool IsThrowAnimInProgress() const { return throwAnimInProgress; }
    const std::vector<std::shared_ptr<AnimationOffsetResolver>>& OffsetResolvers() const {
        return offsetResolvers;
    }

    void Describe(engine::FieldVisitor& visitor) override;

    AnimType currentAnim = AnimType::Idle1;
    engine::Ref<engine::Animator> animator;

private:
    void ResetOffset();

    std::vector<std::shared_ptr<AnimationOffsetResolver>> offsetResolvers;
    // Made anew by every Init; a channel is not copied or moved, so it lives behind a pointer.
    std::unique_ptr<BaseEvent<>> throwAnimCompletedEvent;
    bool throwAnimInProgress = false;
};

} // namespace handoff
