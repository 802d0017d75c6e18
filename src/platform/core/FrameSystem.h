#pragma once

namespace engine {

// An engine subsystem that the frame loop drives (physics, tweens, animators, drawing).
// Systems run in ascending Order() within each stage.
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual int Order() const { return 0; }
    // After the behaviours' fixed step, once per fixed step.
    virtual void PhysicsStep(float fixedDeltaTime) { (void)fixedDeltaTime; }
    // After the routines of the frame: tweens, then animators.
    virtual void Animate(float deltaTime) { (void)deltaTime; }
    // After the late hooks.
    virtual void Draw() {}
};

} // namespace engine
