#pragma once

#include <cstdint>

namespace engine {

// The one random generator of the game. It starts from a fixed seed, so a headless run
// with the same taps draws the same numbers; InitState restarts the sequence.
// Main thread only: the state is shared and unguarded, and a replay depends on the order
// of draws.
class Random {
public:
    static constexpr std::uint32_t DefaultSeed = 0x48616e64u;

    Random() = delete;

    // Restarts the sequence: the same seed gives the same draws from here on.
    static void InitState(std::uint32_t seed);

    // Uniform in [0, 1], both ends included.
    static float Value();
    // Uniform in (0, 1]: Value(), drawn again on the rare 0 (for logarithms).
    static float ValueAboveZero();
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Uniform in [min, max], both ends included; the ends may come in either order.
    static float Range(float min, float max);
};

} // namespace engine
