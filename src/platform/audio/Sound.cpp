/*
 * Turns effect names into clips and hands them to the attached mixer, keeping its own mute flag so
 * that one set before attaching still applies.
 */
#include "platform/audio/Sound.h"

#include "platform/audio/Mixer.h"
#include "platform/audio/SoundBank.h"

namespace engine {

Sound::Sound(World&) {}
Sound::~Sound() = default;

Sound& Sound::Current() { return World::Current().Service<Sound>(); }

void Sound::Play(std::string_view name, float pitch) {
    if (!World::HasCurrent()) return;
    Current().PlayEffect(name, pitch);
}

void Sound::Attach(Mixer* attached) {
    mixer = attached;
    if (!mixer) return;
    if (!bank) bank = std::make_unique<SoundBank>();
    mixer->SetMuted(muted);
}

void Sound::PlayEffect(std::string_view name, float pitch) {
    if (muted) return;
    ++playsRequested;
    if (!mixer) return;
    // The bank exists whenever a mixer is attached, since Attach builds it and detaching keeps it.
    if (const SoundClip* clip = bank->Find(name)) mixer->Play(*clip, 1.0f, pitch);
}

void Sound::SetMuted(bool value) {
    muted = value;
    if (mixer) mixer->SetMuted(value);
}

} // namespace engine
