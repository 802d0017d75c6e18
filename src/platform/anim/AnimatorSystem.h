#pragma once

#include "platform/core/FrameSystem.h"
#include "platform/core/World.h"

#include <vector>

namespace engine {

class Animator;

// Updates the enabled animators of one world once per frame, after the tweens, in the order
// they were enabled. An animator enabled during the pass waits for the next frame.
class AnimatorSystem final : public WorldService, public FrameSystem {
public:
    static constexpr int kOrder = 200;

    explicit AnimatorSystem(World& world);
    ~AnimatorSystem() override;

    int Order() const override { return kOrder; }
    void Animate(float deltaTime) override;

    void Add(Animator& animator);
    void Remove(Animator& animator);
    int Count() const;

private:
    void Compact();

    World& world;
    std::vector<Animator*> animators; // null where one left during a pass
    int busy = 0;
};

} // namespace engine
