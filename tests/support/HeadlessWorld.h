#pragma once

#include "platform/core/Input.h"
#include "platform/core/World.h"

#include <functional>

namespace testing_support {

// A world on the headless clock: every Step is exactly 1/60 s, taps come from a script.
class HeadlessWorld {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit HeadlessWorld(engine::WorldSettings settings = {});
    engine::World& World() { return world; }

    void Step(int frames = 1);
    // A tap of the primary pointer at the given frame number (as Time::FrameCount reads it).
    void TapAt(int frame) { input.Add({frame}); }
    // Steps until `done` is true (checked after each frame) or `maxFrames` ran; returns `done()`.
    bool RunUntil(const std::function<bool()>& done, int maxFrames);
    int Frame() const { return world.FrameCount(); }

private:
    engine::World world;
    engine::ScriptedInput input;
};

} // namespace testing_support
