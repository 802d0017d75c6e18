#pragma once

#include "platform/core/Math.h"

#include <cmath>

namespace engine {

// Two rotations at most this far apart (the cosine of half their angle: 2 degrees) are blended
// along the straight line between them and normalised instead of along the arc. The largest
// difference from the arc's blend is then 1.7e-7 rad (it grows as the cube of the angle), about
// the rounding of a float unit quaternion; most keys of a sampled clip are this close.
inline constexpr float kLinearBlendMinCosHalfAngle = 0.99984770f; // cos(1 degree)

// The rotation a fraction `t` (0..1) of the way from `from` to `to`, the shorter way round,
// normalised: the arc's blend (slerp), or the straight line's where the two are close enough
// (see kLinearBlendMinCosHalfAngle).
inline glm::quat BlendRotation(const glm::quat& from, const glm::quat& to, float t) {
    const float cosine = glm::dot(from, to);
    if (std::abs(cosine) < kLinearBlendMinCosHalfAngle) return glm::normalize(glm::slerp(from, to, t));
    const glm::quat target = cosine < 0.0f ? -to : to;
    return glm::normalize(glm::quat(from.w + t * (target.w - from.w), from.x + t * (target.x - from.x),
                                    from.y + t * (target.y - from.y), from.z + t * (target.z - from.z)));
}

} // namespace engine
