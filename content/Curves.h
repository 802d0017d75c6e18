#pragma once

// Timing curves shared by the clips.

#include <utility>
#include <vector>

namespace content {

inline constexpr float kPi = 3.14159265358979f;

// Smoothstep: eases in and out of every key, so motions start and settle softly.
inline float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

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

} // namespace content
