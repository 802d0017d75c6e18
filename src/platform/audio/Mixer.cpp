/*
 * Mixes clips into one mono stream by stepping a fractional read position through each. The voices
 * are shared between threads and touched only under the lock, while the mute flag and the sample
 * counter are atomics read without it. A voice with a null clip is free: Play fills it, and Render
 * frees it once its clip runs out.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cstddef>

namespace engine {

void Mixer::Play(const SoundClip& clip, float gain, float pitch) {
    if (IsMuted() || clip.samples.empty() || pitch <= 0.0f) return;
    std::lock_guard lock(mutex);
    Voice* chosen = nullptr;
    double leastLeft = 0.0;
    for (Voice& voice : voices) {
        if (!voice.clip) {
            chosen = &voice;
            break;
        }
        // Time left is counted in output samples, so pitch matters: 48000 samples left at step 2
        // take 24000, sooner done than 30000 left at step 1. Play has refused a pitch of zero or
        // less, which keeps the divisor positive.
        const double left = (static_cast<double>(voice.clip->samples.size()) - voice.position) / voice.step;
        if (!chosen || left < leastLeft) {
            chosen = &voice;
            leastLeft = left;
        }
    }
    *chosen = Voice{&clip, 0.0, pitch, gain};
}

void Mixer::SetMuted(bool value) {
    muted.store(value, std::memory_order_relaxed);
    if (value) StopAll();
}

void Mixer::StopAll() {
    std::lock_guard lock(mutex);
    for (Voice& voice : voices) voice = Voice{};
}

int Mixer::ActiveVoices() {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(voices.begin(), voices.end(), [](const Voice& v) { return v.clip; }));
}

void Mixer::Render(float* out, int frames) {
    std::fill(out, out + frames, 0.0f);
    {
        std::lock_guard lock(mutex);
        for (Voice& voice : voices) {
            if (!voice.clip) continue;
            const std::vector<float>& samples = voice.clip->samples;
            // Cannot wrap below zero, because Play never starts a clip without samples.
            const size_t last = samples.size() - 1;
            double position = voice.position;
            for (int i = 0; i < frames; ++i) {
                const size_t index = static_cast<size_t>(position);
                if (index > last) break;
                // Linear interpolation between neighbours keeps raised pitches free of steps.
                const float fraction = static_cast<float>(position - static_cast<double>(index));
                // The last sample has no neighbour, so it glides towards silence.
                const float next = index < last ? samples[index + 1] : 0.0f;
                out[i] += voice.gain * (samples[index] + (next - samples[index]) * fraction);
                position += voice.step;
            }
            voice.position = position;
            if (static_cast<size_t>(position) > last) voice = Voice{};
        }
    }
    for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    rendered.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

} // namespace engine
