/*
 * Opens at most one rumble device at construction, plays every pulse on it and closes it at
 * destruction.
 */
#include "platform/haptics/SdlRumble.h"

#include <SDL2/SDL.h>

namespace engine {

SdlRumble::SdlRumble() {
    // On failure started stays false and both pointers stay null, so Vibrate does nothing and the
    // destructor quits nothing.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0) return;
    started = true;
    for (int i = 0; i < SDL_NumJoysticks() && !controller; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        // Keeping a pad ends the loop through its condition; a pad without rumble is closed here,
        // as nothing else holds it.
        if (pad && SDL_GameControllerHasRumble(pad)) controller = pad;
        else if (pad) SDL_GameControllerClose(pad);
    }
    for (int i = 0; i < SDL_NumHaptics() && !controller && !haptic; ++i) {
        SDL_Haptic* device = SDL_HapticOpen(i);
        if (device && SDL_HapticRumbleSupported(device) == SDL_TRUE && SDL_HapticRumbleInit(device) == 0)
            haptic = device;
        else if (device) SDL_HapticClose(device);
    }
}

SdlRumble::~SdlRumble() {
    // Devices are closed before the subsystems they belong to are quit.
    if (controller) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
    if (haptic) SDL_HapticClose(static_cast<SDL_Haptic*>(haptic));
    if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
}

void SdlRumble::Vibrate(HapticStrength strength) {
    const HapticPulse pulse = PulseFor(strength);
    if (controller) {
        // Scales 0..1 to SDL's 16-bit range, so 0.6 becomes 39321; both motors get it.
        const auto level = static_cast<Uint16>(pulse.intensity * 0xFFFF);
        SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller), level, level,
                                 static_cast<Uint32>(pulse.milliseconds));
    } else if (haptic) {
        SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(haptic), pulse.intensity,
                             static_cast<Uint32>(pulse.milliseconds));
    }
}

} // namespace engine
