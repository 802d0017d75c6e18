/*
 * Keeps a world's animators in a list and evaluates them in turn whenever Animate runs. Add and
 * Remove may be called while a pass is running, so removal nulls the slot, and Compact closes the
 * gaps only once busy is back to zero.
 */
#include "platform/anim/AnimatorSystem.h"

#include "platform/anim/Animator.h"

#include <algorithm>

namespace engine {

AnimatorSystem::AnimatorSystem(World& world) : world(world) {
    world.AddSystem(*this);
}

AnimatorSystem::~AnimatorSystem() {
    world.RemoveSystem(*this);
}

void AnimatorSystem::Add(Animator& animator) {
    if (std::find(animators.begin(), animators.end(), &animator) == animators.end())
        animators.push_back(&animator);
}

void AnimatorSystem::Remove(Animator& animator) {
    auto it = std::find(animators.begin(), animators.end(), &animator);
    if (it == animators.end()) return;
    *it = nullptr;
    Compact();
}

int AnimatorSystem::Count() const {
    return static_cast<int>(
        std::count_if(animators.begin(), animators.end(), [](Animator* a) { return a != nullptr; }));
}

void AnimatorSystem::Animate(float deltaTime) {
    ++busy;
    // The count is fixed up front and slots are read by index, because an Add during the pass may
    // reallocate the vector; the newcomer lies beyond this pass.
    const size_t count = animators.size();
    for (size_t i = 0; i < count; ++i) {
        Animator* animator = animators[i];
        if (!animator) continue;
        // Unscaled time is capped here: after a 2 s stall with a maximum of 0.1, the step is 0.1.
        const float step = animator->unscaledTime
                               ? std::min(world.UnscaledDeltaTime(), world.Settings().maximumDeltaTime)
                               : deltaTime;
        world.Guarded("Animator", animator, [&] { animator->Evaluate(step); });
    }
    --busy;
    Compact();
}

void AnimatorSystem::Compact() {
    if (busy > 0) return;
    animators.erase(std::remove(animators.begin(), animators.end(), nullptr), animators.end());
}

} // namespace engine
