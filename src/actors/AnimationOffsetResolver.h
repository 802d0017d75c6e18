#pragma once

#include "platform/anim/StateMachineBehaviour.h"

#include <functional>

namespace handoff {

// Sits on states of a character's animator controller ("behaviours": [{"type":
// "AnimationOffsetResolver"}]). It runs `onEnter` when the animator enters such a state and
// `onExit` when it leaves one, after the animator's own handling; either may be unset, and
// then nothing runs. The character's animation driver sets both (the root-motion offset reset).
class AnimationOffsetResolver final : public engine::StateMachineBehaviour {
    ENGINE_STATE_BEHAVIOUR(AnimationOffsetResolver)
public:
    using Action = std::function<void()>;

    void Init(Action onEnter, Action onExit);

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorState& state) override;
    void OnStateExit(engine::Animator& animator, const engine::AnimatorState& state) override;

    Action onEnter;
    Action onExit;
};

} // namespace handoff
