/*
 * Synthesises the effects once, in the bank's constructor, and then only looks them up. Each
 * effect function starts from a silent buffer, adds tones and noise into it at chosen times, and
 * passes it to Make, which sets the level and fades the end. Times are in seconds and become
 * sample counts at the mixer's rate. Gains within an effect are relative to each other, because
 * Make rescales the sum.
 */
#include "platform/audio/SoundBank.h"

#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace engine {
namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kRate = static_cast<float>(Mixer::kSampleRate);
// One clip at gain 1 stays inside full scale; two such peaks falling together reach 1.4 and are
// clamped by the mixer.
constexpr float kPeak = 0.7f;

std::vector<float> Silence(float seconds) {
    return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f);
}

// A quick attack and an exponential fall: `decay` is the time to fall to about a third.
float Envelope(float t, float attack, float decay) {
    // Rises in a straight line and meets the exponential at exactly 1, so there is no jump at the
    // join. `attack` must be above zero for the rise to exist.
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Adds a tone gliding from `from` to `to` Hz over `seconds`, starting at `at`.
void AddSweep(std::vector<float>& out, float at, float seconds, float from, float to, float gain, float decay,
              float harmonics = 0.0f) {
    // Summed in double, so that rounding does not build up over thousands of small steps.
    double phase = 0.0;
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t count = static_cast<size_t>(seconds * kRate);
    // The second test cuts a layer off at the end of the buffer, so a layer never lengthens its
    // clip.
    for (size_t i = 0; i < count && start + i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float frequency = from + (to - from) * (t / seconds);
        // The phase grows by the frequency of the moment, which keeps a glide continuous. In
        // Catch, 180 to 90 Hz over 0.16 s passes 135 Hz at 0.08 s; multiplying that frequency by
        // the elapsed time instead would bend the pitch wrongly.
        phase += static_cast<double>(kTwoPi * frequency / kRate);
        const float p = static_cast<float>(phase);
        // With `harmonics` at 1 the second harmonic has half the strength of the base tone and the
        // third a quarter; at 0 a pure sine is left.
        const float wave = std::sin(p) + harmonics * 0.5f * std::sin(2.0f * p) + harmonics * 0.25f * std::sin(3.0f * p);
        out[start + i] += gain * wave * Envelope(t, 0.004f, decay);
    }
}

// Adds noise through a one-pole low-pass (`smoothing` near 1: darker), deterministic.
void AddNoise(std::vector<float>& out, float at, float seconds, float gain, float attack, float decay,
              float smoothing, uint32_t seed) {
    uint32_t state = seed;
    float low = 0.0f, previous = 0.0f;
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t count = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < count && start + i < out.size(); ++i) {
        // Unsigned overflow wraps by definition, so a seed gives the same noise on every platform.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to the range from -1 up to, but not
        // including, 1.
        const float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        low = smoothing * low + (1.0f - smoothing) * white;
        // Subtracting the previous value takes the rumble out, leaving a band.
        const float band = low - previous * 0.5f;
        previous = low;
        const float t = static_cast<float>(i) / kRate;
        out[start + i] += gain * band * Envelope(t, attack, decay);
    }
}

SoundClip Make(const char* name, std::vector<float> samples) {
    // Layers add up past full scale; bring every effect to the same peak, below it.
    float peak = 0.0f;
    // One factor for the whole clip keeps the balance of its layers. An all-zero buffer is left
    // alone, which avoids a division by zero.
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    if (peak > 0.0f)
        for (float& s : samples) s *= kPeak / peak;
    // A short fade at the end so that no clip stops with a click.
    const size_t fade = std::min<size_t>(samples.size(), 240);
    // Runs backwards from the end: the last sample is multiplied by 0, the one before it by 1/240,
    // over 5 ms at 48000 Hz.
    for (size_t i = 0; i < fade; ++i) samples[samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return SoundClip{name, std::move(samples)};
}

SoundClip RunStart() {
    std::vector<float> s = Silence(0.32f);
    // A referee's two-note whistle, with a trill.
    AddSweep(s, 0.0f, 0.12f, 2300.0f, 2350.0f, 0.35f, 0.2f);
    AddSweep(s, 0.14f, 0.18f, 2600.0f, 2550.0f, 0.35f, 0.25f);
    AddNoise(s, 0.0f, 0.32f, 0.08f, 0.005f, 0.15f, 0.3f, 7u);
    return Make("RunStart", std::move(s));
}

SoundClip Throw() {
    std::vector<float> s = Silence(0.22f);
    // The long attack makes the noise swell for 60 ms before it falls.
    AddNoise(s, 0.0f, 0.22f, 0.9f, 0.06f, 0.07f, 0.8f, 11u);
    AddSweep(s, 0.0f, 0.2f, 500.0f, 900.0f, 0.12f, 0.08f);
    return Make("Throw", std::move(s));
}

SoundClip Catch() {
    std::vector<float> s = Silence(0.16f);
    AddSweep(s, 0.0f, 0.16f, 180.0f, 90.0f, 0.8f, 0.04f, 0.6f);
    AddNoise(s, 0.0f, 0.05f, 0.5f, 0.001f, 0.01f, 0.2f, 13u);
    return Make("Catch", std::move(s));
}

SoundClip Coin() {
    std::vector<float> s = Silence(0.24f);
    AddSweep(s, 0.0f, 0.07f, 988.0f, 988.0f, 0.3f, 0.05f, 1.0f);
    // Starts 10 ms before the first note ends, so the two overlap without a gap.
    AddSweep(s, 0.06f, 0.18f, 1319.0f, 1319.0f, 0.3f, 0.08f, 1.0f);
    return Make("Coin", std::move(s));
}

SoundClip Intercept() {
    std::vector<float> s = Silence(0.5f);
    AddNoise(s, 0.0f, 0.3f, 0.9f, 0.002f, 0.06f, 0.6f, 17u);
    AddSweep(s, 0.0f, 0.5f, 320.0f, 70.0f, 0.6f, 0.18f, 1.0f);
    return Make("Intercept", std::move(s));
}

SoundClip Goal() {
    std::vector<float> s = Silence(1.1f);
    // The net's swish, then the crowd rising and a horn chord.
    AddNoise(s, 0.0f, 0.25f, 0.6f, 0.01f, 0.06f, 0.5f, 19u);
    // Swells until 0.35 s and ends at 1.1 s, exactly the length of the buffer.
    AddNoise(s, 0.05f, 1.05f, 0.5f, 0.3f, 0.5f, 0.85f, 23u);
    for (float f : {392.0f, 494.0f, 587.0f}) AddSweep(s, 0.08f, 0.9f, f, f, 0.12f, 0.5f, 1.0f);
    return Make("Goal", std::move(s));
}

SoundClip Victory() {
    std::vector<float> s = Silence(0.8f);
    const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    // Notes start 0.11 s apart and overlap. The last starts at 0.33 s and lasts 0.45 s, ending at
    // 0.78 s within the 0.8 s buffer; a longer one would be cut.
    for (int i = 0; i < 4; ++i)
        AddSweep(s, 0.11f * static_cast<float>(i), i == 3 ? 0.45f : 0.2f, notes[i], notes[i], 0.28f, i == 3 ? 0.3f : 0.1f, 0.7f);
    return Make("Victory", std::move(s));
}

SoundClip Defeat() {
    std::vector<float> s = Silence(0.9f);
    const float notes[] = {392.0f, 349.23f, 311.13f};
    // The last note starts at 0.4 s, fills the buffer to 0.9 s and sags by 6 percent, from 311 to
    // about 292 Hz.
    for (int i = 0; i < 3; ++i)
        AddSweep(s, 0.2f * static_cast<float>(i), i == 2 ? 0.5f : 0.22f, notes[i], i == 2 ? notes[i] * 0.94f : notes[i], 0.3f,
                 i == 2 ? 0.3f : 0.15f, 1.0f);
    return Make("Defeat", std::move(s));
}

SoundClip Button() {
    std::vector<float> s = Silence(0.05f);
    AddSweep(s, 0.0f, 0.05f, 1800.0f, 1200.0f, 0.35f, 0.012f);
    return Make("Button", std::move(s));
}

} // namespace

// The list must match kClipCount: with fewer entries the array would end in nameless, empty clips,
// with more it would not compile.
SoundBank::SoundBank()
    : clips{RunStart(), Throw(), Catch(), Coin(), Intercept(), Goal(), Victory(), Defeat(), Button()} {}

// Names match exactly, case included. The result points into the bank and is valid as long as the
// bank lives.
const SoundClip* SoundBank::Find(std::string_view name) const {
    for (const SoundClip& clip : clips)
        if (clip.name == name) return &clip;
    return nullptr;
}

} // namespace engine
