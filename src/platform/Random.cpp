#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace engine {

namespace {

// xoshiro128**: small, fast, and its output is fixed by its definition, unlike the
// standard library's distributions, whose results differ between implementations.
using GeneratorState = std::array<std::uint32_t, 4>;

constexpr std::uint32_t RotateLeft(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// Spreads a 32-bit seed over the four state words with splitmix64, so that nearby seeds
// start far apart and no seed gives the all-zero state the generator cannot leave.
constexpr GeneratorState Seeded(std::uint32_t seed) {
    std::uint64_t z = seed;
    GeneratorState s{};
    for (std::size_t i = 0; i < s.size(); i += 2) {
        z += 0x9e3779b97f4a7c15ull;
        std::uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        x ^= x >> 31;
        s[i] = static_cast<std::uint32_t>(x);
        s[i + 1] = static_cast<std::uint32_t>(x >> 32);
    }
    if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;
    return s;
}

// Constant-initialised: nothing runs at start-up and no device entropy is read.
GeneratorState state = Seeded(Random::DefaultSeed);

std::uint32_t Next() {
    const std::uint32_t result = RotateLeft(state[1] * 5u, 7) * 9u;
    const std::uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = RotateLeft(state[3], 11);
    return result;
}

// Uniform in [0, bound) without the bias of a plain modulo (Lemire's method).
std::uint32_t Below(std::uint32_t bound) {
    std::uint64_t m = std::uint64_t{Next()} * bound;
    auto low = static_cast<std::uint32_t>(m);
    if (low < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = std::uint64_t{Next()} * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

} // namespace

void Random::InitState(std::uint32_t seed) {
    state = Seeded(seed);
}

float Random::Value() {
    // 24 bits fill a float's significand exactly; dividing by 2^24 - 1 reaches 1 itself.
    constexpr float kMax = 16777215.0f;
    return static_cast<float>(Next() >> 8) / kMax;
}

float Random::ValueAboveZero() {
    float v = Value();
    while (v == 0.0f)
        v = Value();
    return v;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span of [INT_MIN, INT_MAX) does not fit an int; it always fits 32 unsigned bits.
    const auto span = static_cast<std::uint32_t>(std::int64_t{maxExclusive} - minInclusive);
    return static_cast<int>(std::int64_t{minInclusive} + Below(span));
}

float Random::Range(float min, float max) {
    const float t = Value();
    const float v = min + (max - min) * t;
    // Rounding in the line above may step just past an end; the contract is inclusive.
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

} // namespace engine
