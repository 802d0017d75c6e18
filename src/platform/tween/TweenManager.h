#pragma once

#include "platform/core/FrameSystem.h"
#include "platform/core/World.h"
#include "platform/tween/Tween.h"

#include <memory>
#include <vector>

namespace engine {

// The running tweens of one world, advanced once per frame on game time, before the
// animators. Reach it through World::Service<TweenManager>() or the functions of Tweens.h.
//
// Tweens started while the tweens are being advanced (from a completion callback) take their
// first step in the next frame. The operations by target may be called at any time, also
// from a completion callback.
class TweenManager final : public WorldService, public FrameSystem {
public:
    static constexpr int kOrder = 100;

    explicit TweenManager(World& world);
    ~TweenManager() override;

    int Order() const override { return kOrder; }
    void Animate(float deltaTime) override;

    // Takes ownership of a new tween; it takes its first step in the next tween pass.
    TweenHandle Add(std::shared_ptr<Tween> tween);

    // Every tween of `target` plays back from where it stands to its start, then ends.
    // Returns how many tweens were affected.
    int SmoothRewind(const TweenTarget& target);
    // Every tween of `target` jumps back to its start value and ends, delays included
    // (a tween still in its delay just ends).
    int Rewind(const TweenTarget& target);
    // Every tween of `target` ends where it stands; with `complete`, each first jumps to its
    // end value and runs its completion callback.
    int Kill(const TweenTarget& target, bool complete = false);
    // Ends every tween of every target where it stands.
    void KillAll();

    // Tweens of `target` that have not ended.
    int CountFor(const TweenTarget& target) const;
    int Count() const;

private:
    template <class F> int ForTarget(const TweenTarget& target, F&& apply);
    void Compact();

    World& world;
    std::vector<std::shared_ptr<Tween>> tweens;
    int busy = 0; // walks over `tweens` in progress
};

} // namespace engine
