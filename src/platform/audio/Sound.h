#pragma once

#include "platform/core/World.h"

#include <memory>
#include <string_view>

namespace engine {

class Mixer;
class SoundBank;

// What the game asks of sound: play a named effect now. The windowed run attaches the mixer
// that its audio device pulls from; headless runs attach none, so no effect is synthesised
// and a play only counts.
class Sound final : public WorldService {
public:
    explicit Sound(World& world);
    ~Sound() override;

    // The sound of the current world (created on first use).
    static Sound& Current();
    // Plays the effect `name` on the current world's mixer, `pitch` 1 for as made. An unknown
    // name plays nothing.
    static void Play(std::string_view name, float pitch = 1.0f);

    // Attaches the mixer that plays (nullptr detaches). The effects are synthesised on the
    // first attach. The mixer must outlive its attachment.
    void Attach(Mixer* mixer);
    Mixer* AttachedMixer() const { return mixer; }
    const SoundBank* Bank() const { return bank.get(); }

    void PlayEffect(std::string_view name, float pitch = 1.0f);
    // Muted: nothing plays and what played stops. Kept across attachments.
    void SetMuted(bool muted);
    bool IsMuted() const { return muted; }
    // Plays asked for so far while not muted (with or without a mixer).
    int PlaysRequested() const { return playsRequested; }

private:
    Mixer* mixer = nullptr;
    std::unique_ptr<SoundBank> bank;
    bool muted = false;
    int playsRequested = 0;
};

} // namespace engine
