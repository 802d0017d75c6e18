#pragma once

#include "platform/core/Object.h"
#include "platform/tween/Ease.h"

#include <functional>
#include <memory>

namespace engine {

class Component;
class Transform;

// What a tween acts on, for the operations by target (kill, rewind): a transform, a rigid
// body, a camera, any component. Holds the target's liveness, so a tween whose target is
// destroyed notices and ends quietly.
struct TweenTarget {
    TweenTarget(Transform& transform);
    TweenTarget(Component& component);

    const void* id = nullptr;
    std::shared_ptr<Liveness> life;

    bool Alive() const { return life && life->alive; }
    friend bool operator==(const TweenTarget& a, const TweenTarget& b) { return a.id == b.id; }
};

// How a tween runs. `duration` is in seconds, or, with `speedBased`, a speed in the value's
// units per second (degrees per second for rotations and fields of view): the duration then
// follows from the distance to cover, measured when the tween starts.
struct TweenSettings {
    float duration = 1.0f;
    bool speedBased = false;
    Ease ease = Ease::OutQuad;
    // Game-time seconds before the tween starts; the start value is read when it ends.
    float delay = 0.0f;
    // Runs once when the tween reaches its end (also when killed with completion);
    // never when it is rewound, killed without completion or its target is destroyed.
    std::function<void()> onComplete;
};

// One running tween. Created by the functions in platform/tween/Tweens.h and owned by the
// world's TweenManager; callers keep a TweenHandle.
class Tween {
public:
    enum class Phase { Delay, Playing, Rewinding, Done };

    Tween(TweenTarget target, TweenSettings settings);
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    const TweenTarget& Target() const { return target; }
    Phase CurrentPhase() const { return phase; }
    bool IsDone() const { return phase == Phase::Done; }
    // The playing time in seconds, known once the tween has started (speed-based tweens
    // compute it then).
    float Duration() const { return static_cast<float>(duration); }

    // Advances by `deltaTime` seconds of game time and writes the value.
    void Advance(float deltaTime);
    // Jumps to the end value and runs the completion callback.
    void Complete();
    // Jumps back to the start value (nothing to undo while still in the delay) and ends.
    void Rewind();
    // From here on plays backwards to its start value, then ends without completing.
    void SmoothRewind();
    // Ends where it stands.
    void Kill() { phase = Phase::Done; }

protected:
    // Reads the start value and works out the end; returns the distance to cover, which
    // speed-based tweens divide by their speed.
    virtual float Begin() = 0;
    // Writes the value at eased progress `progress` (0 at the start, 1 at the end).
    virtual void Apply(float progress) = 0;

private:
    void Start();
    void Finish();

    TweenTarget target;
    TweenSettings settings;
    Phase phase = Phase::Delay;
    // Seconds, summed in double so that 60 frames of 1/60 s make a full second.
    double delayElapsed = 0.0;
    double elapsed = 0.0;
    double duration = 0.0;
};

// A weak handle to a tween: reads as inactive once the tween has ended.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<Tween> tween) : tween(std::move(tween)) {}

    bool IsActive() const;
    // Ends the tween; with `complete` it first jumps to its end and runs its callback.
    void Kill(bool complete = false);
    // The tween itself, or nullptr once it has ended.
    Tween* Get() const;

private:
    std::weak_ptr<Tween> tween;
};

} // namespace engine
