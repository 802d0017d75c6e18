#include "platform/tween/Tweens.h"

#include "platform/core/World.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/TweenManager.h"

#include <unordered_map>

namespace engine {
namespace {

// The rotations that turn tweens have requested of bodies since the last physics step.
// A body keeps only its latest request and reports its pose as of the last step, so a second
// turn in the same interval (a rewinding tween beside a new one, or two frames without a step
// between them) must build on the pending request, not on the stale pose, or a part of the
// turn would be lost.
class PendingRotations final : public WorldService {
public:
    explicit PendingRotations(World& world) : world(world) {}

    glm::quat Base(Rigidbody& body) {
        auto it = pending.find(&body);
        if (it != pending.end() && it->second.life->alive && it->second.fixedTime == world.FixedTime())
            return it->second.rotation;
        return body.GetTransform().Rotation();
    }

    void Request(Rigidbody& body, const glm::quat& rotation) {
        body.MoveRotation(rotation);
        if (pending.size() > 64) Prune();
        pending[&body] = {body.Life(), rotation, world.FixedTime()};
    }

private:
    struct Entry {
        std::shared_ptr<Liveness> life;
        glm::quat rotation;
        double fixedTime; // the fixed-step clock when it was requested
    };
    void Prune() {
        for (auto it = pending.begin(); it != pending.end();)
            it = (!it->second.life->alive || it->second.fixedTime != world.FixedTime()) ? pending.erase(it)
                                                                                        : ++it;
    }

    World& world;
    std::unordered_map<const Rigidbody*, Entry> pending;
};

// Turns a body about its own up axis. Each frame adds only the turn since the last frame,
// so it composes with whatever else turns the body, and rewinding takes the same turn back.
class TurnAboutUpTween final : public Tween {
public:
    TurnAboutUpTween(Rigidbody& body, float degrees, TweenSettings settings)
        : Tween(TweenTarget(body), std::move(settings)), body(&body), degrees(degrees) {}

protected:
    float Begin() override {
        applied = 0.0f;
        return std::abs(degrees);
    }
    void Apply(float progress) override {
        float step = degrees * progress - applied;
        if (step == 0.0f) return;
        applied += step;
        PendingRotations& pending = World::Current().Service<PendingRotations>();
        glm::quat base = pending.Base(*body);
        pending.Request(*body, glm::normalize(base * glm::angleAxis(glm::radians(step), kUp)));
    }

private:
    Rigidbody* body;
    float degrees;
    float applied = 0.0f; // degrees turned so far
};

} // namespace

namespace tween {

TweenHandle TurnAboutUp(Rigidbody& body, float degrees, TweenSettings settings) {
    return Manager().Add(std::make_shared<TurnAboutUpTween>(body, degrees, std::move(settings)));
}

} // namespace tween
} // namespace engine
