#pragma once

#include "platform/audio/SoundClip.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace engine {

// Our mixer: a fixed set of voices, each playing one clip at a gain and a pitch, summed into
// a mono float stream. The game thread starts voices; the audio thread renders. Both meet at
// one short lock held only while voices are started or summed, so rendering allocates nothing
// and a start is heard from the next rendered buffer on.
//
// Clips must outlive the mixer (the sound bank owns them).
class Mixer {
public:
    static constexpr int kVoices = 16;
    static constexpr int kSampleRate = 48000;

    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Starts `clip` from its first sample in the next rendered buffer. `pitch` above 1 plays
    // it faster and higher. When every voice is busy the one nearest its end gives way.
    // Ignored while muted.
    void Play(const SoundClip& clip, float gain = 1.0f, float pitch = 1.0f);
    // Muting silences what plays at once and ignores new starts until unmuted.
    void SetMuted(bool muted);
    bool IsMuted() const { return muted.load(std::memory_order_relaxed); }
    void StopAll();

    // Fills `out` with the next `frames` samples (audio thread). Output is clamped to [-1, 1].
    void Render(float* out, int frames);
    // Samples rendered so far: where the next buffer starts.
    uint64_t RenderedSamples() const { return rendered.load(std::memory_order_relaxed); }
    int ActiveVoices();

private:
    struct Voice {
        const SoundClip* clip = nullptr;
        double position = 0.0;
        float step = 1.0f;
        float gain = 1.0f;
    };

    std::mutex mutex;
    std::array<Voice, kVoices> voices{};
    std::atomic<bool> muted{false};
    std::atomic<uint64_t> rendered{0};
};

} // namespace engine
