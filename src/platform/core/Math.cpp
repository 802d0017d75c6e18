/*
 * Converts between Euler angles, directions and quaternions, and measures or steps between poses.
 * QuatFromEuler and EulerFromQuat must agree on the turn order: the second reads its angles off
 * the matrix that the first one's product yields, so changing one alone breaks the round trip.
 */
#include "platform/core/Math.h"

#include <cmath>

namespace engine {
namespace {

float Wrap360(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270.
    if (wrapped < 0.0f) wrapped += 360.0f;
    // A tiny negative such as -0.000001 rounds to exactly 360 when 360 is added; this brings it
    // back to 0.
    if (wrapped >= 360.0f) wrapped -= 360.0f;
    return wrapped;
}

} // namespace

glm::quat QuatFromEuler(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    glm::quat qx = glm::angleAxis(r.x, kRight);
    glm::quat qy = glm::angleAxis(r.y, kUp);
    glm::quat qz = glm::angleAxis(r.z, kForward);
    return glm::normalize(qy * qx * qz);
}

glm::vec3 EulerFromQuat(const glm::quat& rotation) {
    // For M = Ry * Rx * Rz: m21 = -sin(x); m20 = cos(x) sin(y); m22 = cos(x) cos(y);
    // m01 = cos(x) sin(z); m11 = cos(x) cos(z) (row, column).
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    // GLM matrices are indexed column first.
    auto at = [&](int row, int col) { return m[col][row]; };
    float sx = -at(1, 2);
    // Rounding can push the sine just past 1, where asin returns NaN.
    sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Gimbal lock: fold the z turn into y.
        y = std::atan2(-at(2, 0), at(0, 0));
        // With x at 90 only y - z can be recovered: (90, 30, 10) reads back as (90, 20, 0), the
        // same rotation.
        z = 0.0f;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

glm::quat LookRotation(const glm::vec3& direction, const glm::vec3& up) {
    float length = glm::length(direction);
    if (length < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 forward = direction / length;
    glm::vec3 right = glm::cross(up, forward);
    if (glm::length(right) < 1e-6f) {
        // Up and forward are parallel: pick any right that is perpendicular.
        right = glm::cross(std::fabs(forward.x) < 0.9f ? kRight : kForward, forward);
        right = glm::cross(forward, right);
    }
    right = glm::normalize(right);
    glm::vec3 realUp = glm::cross(forward, right);
    glm::mat3 basis(right, realUp, forward);
    return glm::normalize(glm::quat_cast(basis));
}

glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance) {
    glm::vec3 delta = target - current;
    float distance = glm::length(delta);
    // Returning the target itself makes arrival exact, and the zero check keeps the division below
    // defined.
    if (distance <= maxDistance || distance == 0.0f) return target;
    return current + delta / distance * maxDistance;
}

float AngleBetween(const glm::quat& a, const glm::quat& b) {
    // q and -q are the same rotation, so the sign is dropped. The dot product is the cosine of
    // half the angle: 0.7071 gives 45, doubled to 90.
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    d = std::fmin(1.0f, d);
    return glm::degrees(2.0f * std::acos(d));
}

} // namespace engine
