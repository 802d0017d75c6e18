#pragma once

#include <cstdint>

namespace engine {

class Mixer;

// The audio output of a windowed run: an SDL audio device (mono, 32-bit float, the mixer's
// rate, buffers of 512 samples, about 11 ms, so an effect started in a frame is heard before
// the next one) whose callback renders `mixer`. Starts playing at once. The mixer must
// outlive the device. Never opened by headless runs.
class SdlAudioDevice {
public:
    static constexpr int kBufferSamples = 512;

    // Throws std::runtime_error with SDL's reason when no device opens.
    explicit SdlAudioDevice(Mixer& mixer);
    ~SdlAudioDevice();
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // Paused, the callback stops: nothing plays, and every voice goes on where it stood on
    // resume.
    void SetPaused(bool paused);
    // The device's buffer in samples, as SDL granted it.
    int BufferSamples() const { return bufferSamples; }

private:
    static void Callback(void* mixer, uint8_t* stream, int bytes);

    uint32_t device = 0;
    int bufferSamples = 0;
};

} // namespace engine
