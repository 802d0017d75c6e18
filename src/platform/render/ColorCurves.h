#pragma once

// GLSL that the scene's colour shaders (when they draw the finished picture straight into the
// window) and the screen effect's composite share, so that both paths give the same picture:
// the highlight shoulder and the sRGB curve. Put in front of a shader's source. Internal to
// the renderer.

namespace engine {

constexpr const char* kColorCurvesGlsl = R"(
vec3 Shoulder(vec3 c) {
    // Linear up to 0.8, then rolling off toward 1, so bright highlights do not clip flat.
    vec3 over = max(c - 0.8, 0.0);
    return min(c, 0.8) + 0.2 * over / (over + 0.2);
}

vec3 ToSrgb(vec3 c) {
    // The sRGB curve from two square roots (within 2.5 steps of 255 of the exact curve, no pow
    // per channel; every fragment of the picture pays for it).
    c = clamp(c, 0.0, 1.0);
    vec3 s1 = sqrt(c);
    vec3 s2 = sqrt(s1);
    return clamp(0.885124052 * s1 + 0.254995434 * s2 - 0.073318933 * c - 0.067537737, 0.0, 1.0);
}
)";

} // namespace engine
