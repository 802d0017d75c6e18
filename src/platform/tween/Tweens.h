#pragma once

// The tweens the game starts, and the operations on all tweens of one target.
//
//   tween::LocalMove(ball.GetTransform(), {0, 0, 0}, {.duration = 0.33f});
//   tween::LocalMove(coin, to, {.duration = 6.0f, .speedBased = true, .ease = Ease::InQuad,
//                               .onComplete = [] { ... }});
//   tween::Rewind(ball.GetTransform());
//
// Every tween runs in the current world, on game time, and ends quietly when its target is
// destroyed. Start values are read when the tween starts (after its delay), not when it is
// created.

#include "platform/core/Math.h"
#include "platform/tween/Tween.h"

#include <functional>

namespace engine {

class Camera;
class Rigidbody;
class TweenManager;

// Axis-constraint flags of the look-at tween. A constraint is honoured only when the flags
// hold exactly one axis; any other value (none, or several axes) leaves the look direction
// as it is.
struct AxisConstraint {
    static constexpr int None = 0;
    static constexpr int X = 2;
    static constexpr int Y = 4;
    static constexpr int Z = 8;
};

// A position shake: the node jumps between `vibrato` random offsets of up to `strength`
// around where it stood, each direction wandering at most `randomness` degrees (0 to 180)
// from the reverse of the last, and settles back exactly where it started.
struct ShakeSettings {
    float duration = 1.0f;
    float strength = 1.0f;
    int vibrato = 10;
    float randomness = 90.0f;
    // The offsets shrink linearly to nothing toward the end.
    bool fadeOut = true;
    float delay = 0.0f;
    std::function<void()> onComplete;
};

namespace tween {

// The tween manager of the current world.
TweenManager& Manager();

// Turns the world rotation of `transform`, from where it stands when the tween starts, to
// the look rotation toward `worldPoint` with `up` as up. With an axis constraint of exactly
// one axis, that component of the look direction is zeroed first (AxisConstraint::Y: a pure
// turn about the vertical). Speed-based: degrees per second.
TweenHandle LookAt(Transform& transform, const glm::vec3& worldPoint, TweenSettings settings,
                   int axisConstraint = AxisConstraint::None, const glm::vec3& up = kUp);
// Moves the local position in a straight line to `to`, without snapping. Speed-based:
// units per second.
TweenHandle LocalMove(Transform& transform, const glm::vec3& to, TweenSettings settings);
// Turns the local rotation to the Euler angles `eulerDegrees`, the shortest way.
// Speed-based: degrees per second.
TweenHandle LocalRotate(Transform& transform, const glm::vec3& eulerDegrees, TweenSettings settings);
// Scales the local scale to `to`.
TweenHandle LocalScale(Transform& transform, const glm::vec3& to, TweenSettings settings);
// Any float of `target` (a widget's opacity, a material value): read with `get` when the
// tween starts, written with `set` every frame.
TweenHandle Value(TweenTarget target, std::function<float()> get, std::function<void(float)> set, float to,
                  TweenSettings settings);
// Shakes the local position of `transform` (see ShakeSettings); time runs linearly.
TweenHandle ShakePosition(Transform& transform, ShakeSettings settings);
// Moves the camera's field of view (degrees) to `to`. Speed-based: degrees per second.
TweenHandle FieldOfView(Camera& camera, float to, TweenSettings settings);
// Turns `body` by `degrees` about its own up axis, relative to its rotation when the tween
// starts; a positive angle turns forward toward right, as a positive yaw does. Each frame
// adds the part of the turn since the last frame through the body's rotation requests, so
// turns of several tweens (or a rewinding one) add up.
TweenHandle TurnAboutUp(Rigidbody& body, float degrees, TweenSettings settings);

// The operations by target of TweenManager, on the current world.
int SmoothRewind(const TweenTarget& target);
int Rewind(const TweenTarget& target);
int Kill(const TweenTarget& target, bool complete = false);

} // namespace tween
} // namespace engine
