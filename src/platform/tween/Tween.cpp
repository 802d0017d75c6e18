#include "platform/tween/Tween.h"

#include "platform/core/Component.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"

#include <algorithm>

namespace engine {

TweenTarget::TweenTarget(Transform& transform) : id(&transform), life(transform.Life()) {}
TweenTarget::TweenTarget(Component& component) : id(&component), life(component.Life()) {}

Tween::Tween(TweenTarget target, TweenSettings settings)
    : target(std::move(target)), settings(std::move(settings)) {}

namespace {
// Frame times are floats; a tween counts as arrived within this much of its end.
constexpr double kTimeTolerance = 1e-6;
} // namespace

void Tween::Start() {
    const double distance = Begin();
    if (settings.speedBased) {
        // A speed that cannot cover the distance would never arrive; such a tween arrives at once.
        duration = settings.duration > 0.0f ? distance / settings.duration : 0.0;
    } else {
        duration = settings.duration;
    }
    elapsed = 0.0;
    phase = Phase::Playing;
}

void Tween::Advance(float deltaTime) {
    if (phase == Phase::Done) return;
    if (!target.Alive()) {
        phase = Phase::Done;
        return;
    }
    double step = deltaTime;
    if (phase == Phase::Delay) {
        delayElapsed += step;
        if (delayElapsed + kTimeTolerance < settings.delay) return;
        // The part of the frame after the delay already counts as playing time.
        step = std::max(0.0, delayElapsed - settings.delay);
        Start();
    }
    if (phase == Phase::Playing) {
        elapsed += step;
        if (elapsed + kTimeTolerance >= duration) {
            Finish();
            return;
        }
        Apply(Evaluate(settings.ease, static_cast<float>(elapsed / duration)));
    } else if (phase == Phase::Rewinding) {
        elapsed -= step;
        if (elapsed <= kTimeTolerance) {
            Apply(0.0f);
            phase = Phase::Done;
            return;
        }
        Apply(Evaluate(settings.ease, static_cast<float>(elapsed / duration)));
    }
}

void Tween::Finish() {
    Apply(1.0f);
    phase = Phase::Done;
    if (!settings.onComplete) return;
    // The callback may start or end tweens (this one is already done) and may throw; a
    // failure is logged like any other callback's and the frame goes on.
    std::function<void()> callback = std::move(settings.onComplete);
    if (World::HasCurrent())
        World::Current().Guarded("a tween's completion callback", nullptr, callback);
    else
        callback();
}

void Tween::Complete() {
    if (phase == Phase::Done || !target.Alive()) {
        phase = Phase::Done;
        return;
    }
    if (phase == Phase::Delay) Start();
    Finish();
}

void Tween::Rewind() {
    if (phase == Phase::Done) return;
    if ((phase == Phase::Playing || phase == Phase::Rewinding) && target.Alive()) Apply(0.0f);
    phase = Phase::Done;
}

void Tween::SmoothRewind() {
    if (phase == Phase::Delay) phase = Phase::Done;
    if (phase == Phase::Playing) phase = Phase::Rewinding;
}

bool TweenHandle::IsActive() const {
    return Get() != nullptr;
}

Tween* TweenHandle::Get() const {
    std::shared_ptr<Tween> t = tween.lock();
    return (t && !t->IsDone()) ? t.get() : nullptr;
}

void TweenHandle::Kill(bool complete) {
    std::shared_ptr<Tween> t = tween.lock();
    if (!t) return;
    if (complete)
        t->Complete();
    else
        t->Kill();
}

} // namespace engine
