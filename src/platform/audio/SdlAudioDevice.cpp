/*
 * Connects a mixer to an SDL output: the constructor opens the device and unpauses it, after which
 * SDL calls back on its own thread for each buffer and the mixer fills it.
 */
#include "platform/audio/SdlAudioDevice.h"

#include "platform/audio/Mixer.h"

#include <SDL2/SDL.h>

#include <stdexcept>
#include <string>

namespace engine {

SdlAudioDevice::SdlAudioDevice(Mixer& mixer) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("cannot start SDL audio: ") + SDL_GetError());
    SDL_AudioSpec wanted{};
    wanted.freq = Mixer::kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kBufferSamples;
    wanted.callback = &SdlAudioDevice::Callback;
    wanted.userdata = &mixer;
    SDL_AudioSpec granted{};
    // No changes allowed: SDL converts to whatever the hardware wants, so the callback always
    // sees mono floats at our rate.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
    if (device == 0) {
        // Copied first, since shutting the subsystem down may replace SDL's message. The
        // destructor does not run when the constructor throws, so the subsystem is released here.
        std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("cannot open an audio device: " + reason);
    }
    bufferSamples = granted.samples;
    // SDL opens devices paused.
    SDL_PauseAudioDevice(device, 0);
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closing waits for a running callback, so none reaches the mixer afterwards.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::SetPaused(bool paused) { SDL_PauseAudioDevice(device, paused ? 1 : 0); }

void SdlAudioDevice::Callback(void* mixer, uint8_t* stream, int bytes) {
    // SDL counts bytes: 512 samples arrive as 2048.
    static_cast<Mixer*>(mixer)->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
}

} // namespace engine
