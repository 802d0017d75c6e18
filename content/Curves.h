#pragma once

// Timing curves shared by the clips.

#include <utility>
#include <vector>

namespace content {

inline constexpr float kPi = 3.14159265358979f;

// Smoothstep: eases in and out of every key, so motions start and settle softly.
inline float Smooth(float x) {
    return x * x * (3.0f - 2.0f * x);
}

// Eased interpolation through (time, value) keys in time order; holds the first and last value
// outside them.
template <class T> T Keys(float t, const std::vector<std::pair<float, T>>& keys) {
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const auto& [t0, v0] = keys[i];
        const auto& [t1, v1] = keys[i + 1];
        if (t <= t1) return v0 + (v1 - v0) * Smooth((t - t0) / (t1 - t0));
    }
    return keys.back().second;
}

// A smooth path through (time, value) keys in time order (a Catmull-Rom spline in time): unlike
// Keys it keeps moving through the middle keys, so a hand sweeps along an arc instead of stopping
// at every key. It starts and ends at rest and holds the end values outside the keys.
template <class T> T Spline(float t, const std::vector<std::pair<float, T>>& keys) {
    if (t <= keys.front().first) return keys.front().second;
    if (t >= keys.back().first) return keys.back().second;
    size_t i = 0;
    while (t > keys[i + 1].first)
        ++i;
    const size_t last = keys.size() - 1;
    auto tangent = [&](size_t k) {
        if (k == 0 || k == last) return keys[k].second * 0.0f;
        return (keys[k + 1].second - keys[k - 1].second) / (keys[k + 1].first - keys[k - 1].first);
    };
    float t0 = keys[i].first, t1 = keys[i + 1].first;
    float span = t1 - t0;
    float u = (t - t0) / span;
    float u2 = u * u, u3 = u2 * u;
    return keys[i].second * (2 * u3 - 3 * u2 + 1) + tangent(i) * (span * (u3 - 2 * u2 + u)) +
           keys[i + 1].second * (-2 * u3 + 3 * u2) + tangent(i + 1) * (span * (u3 - u2));
}

} // namespace content
