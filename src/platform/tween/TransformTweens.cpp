/*
 * Builds the tweens that move, turn and scale a transform, and the generic float tween behind
 * Value. Each factory wraps its property in a getter and a setter, puts them in a tween object and
 * adds that to the current world's manager. Begin reads the start value through the getter, and
 * Apply then writes a value for a given progress through the setter. Apply depends only on
 * progress and the stored ends, so Begin must have run before it.
 */
#include "platform/tween/Tweens.h"

#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/tween/TweenManager.h"

#include <cmath>

namespace engine {
namespace {

// A straight-line tween of a 3-vector read and written through two functions.
class Vec3Tween final : public Tween {
public:
    Vec3Tween(TweenTarget target, TweenSettings settings, std::function<glm::vec3()> get,
              std::function<void(const glm::vec3&)> set, const glm::vec3& to)
        : Tween(std::move(target), std::move(settings)), get(std::move(get)), set(std::move(set)), to(to) {}

protected:
    // The start is read here and not in the constructor, so a change made to the value before the
    // tween begins is respected. The result is the distance to cover.
    float Begin() override {
        from = get();
        return glm::length(to - from);
    }
    void Apply(float progress) override {
        // The ends are written exactly, not as the sum the blend would give.
        if (progress >= 1.0f)
            set(to);
        else if (progress <= 0.0f)
            set(from);
        else
            set(glm::mix(from, to, progress));
    }

private:
    std::function<glm::vec3()> get;
    std::function<void(const glm::vec3&)> set;
    glm::vec3 from{0.0f};
    glm::vec3 to;
};

// A rotation tween along the shorter arc; `end` works out the end rotation when it starts.
class RotationTween final : public Tween {
public:
    RotationTween(TweenTarget target, TweenSettings settings, std::function<glm::quat()> get,
                  std::function<void(const glm::quat&)> set, std::function<glm::quat()> end)
        : Tween(std::move(target), std::move(settings)), get(std::move(get)), set(std::move(set)),
          end(std::move(end)) {}

protected:
    // The start is stored before the end is worked out, and both then stay fixed: later changes to
    // the node do not alter the path. The result is the angle between them.
    float Begin() override {
        from = get();
        to = end();
        return AngleBetween(from, to);
    }
    void Apply(float progress) override {
        if (progress >= 1.0f)
            set(to);
        else if (progress <= 0.0f)
            set(from);
        else
            set(glm::normalize(glm::slerp(from, to, progress)));
    }

private:
    std::function<glm::quat()> get;
    std::function<void(const glm::quat&)> set;
    std::function<glm::quat()> end;
    glm::quat from{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat to{1.0f, 0.0f, 0.0f, 0.0f};
};

// The same scheme for a single number. From 10 to 4, a progress of 0.25 writes 8.5; progress at or
// beyond either end writes that end exactly, free of rounding.
class FloatTween final : public Tween {
public:
    FloatTween(TweenTarget target, TweenSettings settings, std::function<float()> get,
               std::function<void(float)> set, float to)
        : Tween(std::move(target), std::move(settings)), get(std::move(get)), set(std::move(set)), to(to) {}

protected:
    float Begin() override {
        from = get();
        return std::fabs(to - from);
    }
    void Apply(float progress) override {
        if (progress >= 1.0f)
            set(to);
        else if (progress <= 0.0f)
            set(from);
        else
            set(from + (to - from) * progress);
    }

private:
    std::function<float()> get;
    std::function<void(float)> set;
    float from = 0.0f;
    float to;
};

// Drops one world axis from a direction, so that the turn ignores the offset along it. With Y, a
// point 3 up and 4 ahead counts as 4 straight ahead and the node stays level. Any other value
// leaves the direction unchanged.
glm::vec3 ConstrainedDirection(glm::vec3 direction, int axisConstraint) {
    switch (axisConstraint) {
    case AxisConstraint::X:
        direction.x = 0.0f;
        break;
    case AxisConstraint::Y:
        direction.y = 0.0f;
        break;
    case AxisConstraint::Z:
        direction.z = 0.0f;
        break;
    default:
        break;
    }
    return direction;
}

} // namespace

namespace tween {

// Looked up at each call and not cached, so a tween goes to the world that is current at that
// moment.
TweenManager& Manager() {
    return World::Current().Service<TweenManager>();
}

TweenHandle LookAt(Transform& transform, const glm::vec3& worldPoint, TweenSettings settings,
                   int axisConstraint, const glm::vec3& up) {
    Transform* t = &transform;
    // The point is copied now, but the node's position is read when this runs in Begin, so a node
    // that has moved by then still aims correctly. A constraint can also shrink the direction to
    // nothing, as with Y and a point straight above; the node then keeps its rotation.
    auto end = [t, worldPoint, axisConstraint, up] {
        glm::vec3 direction = ConstrainedDirection(worldPoint - t->Position(), axisConstraint);
        // Looking at its own position leaves the node facing where it faces.
        if (glm::length(direction) < 1e-6f) return t->Rotation();
        return LookRotation(direction, up);
    };
    return Manager().Add(std::make_shared<RotationTween>(
        TweenTarget(transform), std::move(settings), [t] { return t->Rotation(); },
        [t](const glm::quat& q) { t->SetRotation(q); }, end));
}

TweenHandle LocalMove(Transform& transform, const glm::vec3& to, TweenSettings settings) {
    Transform* t = &transform;
    return Manager().Add(std::make_shared<Vec3Tween>(
        TweenTarget(transform), std::move(settings), [t] { return t->LocalPosition(); },
        [t](const glm::vec3& v) { t->SetLocalPosition(v); }, to));
}

TweenHandle LocalRotate(Transform& transform, const glm::vec3& eulerDegrees, TweenSettings settings) {
    Transform* t = &transform;
    // Only the final orientation is kept, not the angles. Starting unrotated, 270 degrees about
    // one axis is reached by turning 90 the other way, and 360 gives no turn at all.
    const glm::quat to = QuatFromEuler(eulerDegrees);
    return Manager().Add(std::make_shared<RotationTween>(
        TweenTarget(transform), std::move(settings), [t] { return t->LocalRotation(); },
        [t](const glm::quat& q) { t->SetLocalRotation(q); }, [to] { return to; }));
}

TweenHandle LocalScale(Transform& transform, const glm::vec3& to, TweenSettings settings) {
    Transform* t = &transform;
    return Manager().Add(std::make_shared<Vec3Tween>(
        TweenTarget(transform), std::move(settings), [t] { return t->LocalScale(); },
        [t](const glm::vec3& v) { t->SetLocalScale(v); }, to));
}

// The target is what the tween is filed under, while the value itself is reached only through the
// two functions. Whatever they capture must stay valid for as long as the tween may call them.
TweenHandle Value(TweenTarget target, std::function<float()> get, std::function<void(float)> set, float to,
                  TweenSettings settings) {
    return Manager().Add(std::make_shared<FloatTween>(std::move(target), std::move(settings), std::move(get),
                                                      std::move(set), to));
}

// Like the two functions below, this reaches only the manager of the world that is current at the
// call, and returns the manager's count as it is.
int SmoothRewind(const TweenTarget& target) {
    return Manager().SmoothRewind(target);
}
int Rewind(const TweenTarget& target) {
    return Manager().Rewind(target);
}
int Kill(const TweenTarget& target, bool complete) {
    return Manager().Kill(target, complete);
}

} // namespace tween
} // namespace engine
