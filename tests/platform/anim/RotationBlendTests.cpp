#include "platform/anim/RotationBlend.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

struct Quat64 {
    double w, x, y, z;
};

// Normalised in double precision (a float quaternion's length is 1 only to its rounding).
Quat64 ToQuat64(const glm::quat& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z, length = std::sqrt(w * w + x * x + y * y + z * z);
    return {w / length, x / length, y / length, z / length};
}

double Dot(const Quat64& a, const Quat64& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// The arc's blend in double precision: the reference both blends are held against.
Quat64 ExactSlerp(Quat64 a, Quat64 b, double t) {
    if (Dot(a, b) < 0) b = {-b.w, -b.x, -b.y, -b.z};
    // Half the angle between them, well conditioned near zero: 2 atan(|a - b| / |a + b|).
    const Quat64 d{a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z}, s{a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
    const double angle = 2.0 * std::atan2(std::sqrt(Dot(d, d)), std::sqrt(Dot(s, s)));
    if (angle < 1e-15) return a;
    const double wa = std::sin((1 - t) * angle) / std::sin(angle), wb = std::sin(t * angle) / std::sin(angle);
    return {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

// The angle of the rotation that takes `a` to `b`, well conditioned near zero.
double RotationAngle(const Quat64& a, const Quat64& b) {
    // conj(a) * b
    const double w = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    const double x = a.w * b.x - a.x * b.w - a.y * b.z + a.z * b.y;
    const double y = a.w * b.y + a.x * b.z - a.y * b.w - a.z * b.x;
    const double z = a.w * b.z - a.x * b.y + a.y * b.x - a.z * b.w;
    return 2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::abs(w));
}

const float kFractions[] = {0.0f, 0.1f, 0.21f, 0.5f, 0.79f, 0.9f, 1.0f};

// Keys closer than two degrees take the straight line: every blend stays within 3e-7 rad of
// the exact arc (the line's own error is at most 1.7e-7 rad there, the rest is float rounding,
// which the float slerp shows too), also when the second key has the opposite sign (the same
// rotation: the blend goes the short way). Keys further apart give slerp's value exactly.
TEST(RotationBlendTests, CloseKeysBlendWithinABoundOfTheArcAndFarKeysAreSlerped) {
    struct Case {
        float degrees;
        glm::vec3 axis;
        glm::vec3 startEuler; // the first key, so that rows do not all start at rest
    };
    const Case close[] = {
        {0.05f, {0, 1, 0}, {0, 0, 0}},      // a held pose's jitter
        {0.5f, {1, 0, 0}, {30, 10, 0}},     // most keys of the game's clips
        {1.0f, {0, 0, 1}, {-80, 45, 20}},
        {1.99f, {1, 1, 0}, {170, -30, 90}}, // just inside the threshold: the largest error
    };
    constexpr double kBound = 3e-7;
    for (const Case& c : close) {
        const glm::quat from = QuatFromEuler(c.startEuler);
        const glm::quat to = glm::normalize(glm::angleAxis(glm::radians(c.degrees), glm::normalize(c.axis)) * from);
        for (bool flipped : {false, true}) {
            const glm::quat second = flipped ? -to : to;
            for (float t : kFractions) {
                const Quat64 exact = ExactSlerp(ToQuat64(from), ToQuat64(second), t);
                const double blended = RotationAngle(ToQuat64(BlendRotation(from, second, t)), exact);
                const double slerped = RotationAngle(ToQuat64(glm::normalize(glm::slerp(from, second, t))), exact);
                EXPECT_LE(blended, kBound) << c.degrees << " degrees, t " << t << (flipped ? ", flipped" : "")
                                           << " (slerp itself: " << slerped << ")";
            }
        }
    }

    const Case far[] = {
        {2.1f, {0, 1, 0}, {10, 0, 0}}, // just outside the threshold
        {10.0f, {1, 0, 1}, {0, 90, 0}},
        {45.0f, {0, 1, 0}, {-20, 0, 5}},
        {160.0f, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : far) {
        const glm::quat from = QuatFromEuler(c.startEuler);
        const glm::quat to = glm::normalize(glm::angleAxis(glm::radians(c.degrees), glm::normalize(c.axis)) * from);
        for (bool flipped : {false, true}) {
            const glm::quat second = flipped ? -to : to;
            for (float t : kFractions) {
                const glm::quat expected = glm::normalize(glm::slerp(from, second, t));
                const glm::quat blended = BlendRotation(from, second, t);
                EXPECT_EQ(blended, expected) << c.degrees << " degrees, t " << t;
            }
        }
    }
}

} // namespace
