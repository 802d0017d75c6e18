#include "platform/tween/TweenManager.h"

#include <algorithm>

namespace engine {

TweenManager::TweenManager(World& world) : world(world) {
    world.AddSystem(*this);
}

TweenManager::~TweenManager() {
    world.RemoveSystem(*this);
}

TweenHandle TweenManager::Add(std::shared_ptr<Tween> tween) {
    TweenHandle handle(tween);
    tweens.push_back(std::move(tween));
    return handle;
}

void TweenManager::Animate(float deltaTime) {
    ++busy;
    // By index over the count at the start: callbacks may append tweens, which moves the
    // vector, and those wait for the next frame.
    const size_t count = tweens.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Tween> tween = tweens[i];
        tween->Advance(deltaTime);
    }
    --busy;
    Compact();
}

template <class F> int TweenManager::ForTarget(const TweenTarget& target, F&& apply) {
    // A callback run by `apply` may start new tweens of the same target; those are not touched.
    int affected = 0;
    ++busy;
    const size_t count = tweens.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Tween> tween = tweens[i];
        // A dead target's address may have been reused by a new object: not the same target.
        if (tween->IsDone() || !(tween->Target() == target) || !tween->Target().Alive()) continue;
        apply(*tween);
        ++affected;
    }
    --busy;
    Compact();
    return affected;
}

int TweenManager::SmoothRewind(const TweenTarget& target) {
    return ForTarget(target, [](Tween& t) { t.SmoothRewind(); });
}

int TweenManager::Rewind(const TweenTarget& target) {
    return ForTarget(target, [](Tween& t) { t.Rewind(); });
}

int TweenManager::Kill(const TweenTarget& target, bool complete) {
    return ForTarget(target, [complete](Tween& t) {
        if (complete)
            t.Complete();
        else
            t.Kill();
    });
}

void TweenManager::KillAll() {
    for (auto& t : tweens)
        t->Kill();
    Compact();
}

int TweenManager::CountFor(const TweenTarget& target) const {
    return static_cast<int>(std::count_if(tweens.begin(), tweens.end(), [&](const std::shared_ptr<Tween>& t) {
        return !t->IsDone() && t->Target() == target && t->Target().Alive();
    }));
}

int TweenManager::Count() const {
    return static_cast<int>(std::count_if(tweens.begin(), tweens.end(),
                                          [](const std::shared_ptr<Tween>& t) { return !t->IsDone(); }));
}

void TweenManager::Compact() {
    // Never while a walk over the list is under way further up the stack.
    if (busy > 0) return;
    tweens.erase(
        std::remove_if(tweens.begin(), tweens.end(),
                       [](const std::shared_ptr<Tween>& t) { return t->IsDone() || !t->Target().Alive(); }),
        tweens.end());
}

} // namespace engine
