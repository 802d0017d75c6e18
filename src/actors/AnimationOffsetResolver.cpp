/*
 * Forwards the animator's state enter and exit calls to two replaceable callbacks, ignoring which
 * animator or state they came from; Init overwrites both at once.
 */
#include "actors/AnimationOffsetResolver.h"

#include "foundation/Utils.h"

namespace handoff {

ENGINE_REGISTER_STATE_BEHAVIOUR(AnimationOffsetResolver);

void AnimationOffsetResolver::Init(Action enter, Action exit) {
    onEnter = std::move(enter);
    onExit = std::move(exit);
}

void AnimationOffsetResolver::OnStateEnter(engine::Animator&, const engine::AnimatorState&) {
    Utils::SafeInvoke(onEnter);
}

void AnimationOffsetResolver::OnStateExit(engine::Animator&, const engine::AnimatorState&) {
    Utils::SafeInvoke(onExit);
}

} // namespace handoff
