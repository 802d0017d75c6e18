#pragma once

#include "platform/haptics/Haptics.h"

namespace engine {

// Vibration on the desktop: the first game controller that can rumble, else the first haptic
// device with a rumble effect. Finds none on most desktops; then it stays silent.
class SdlRumble final : public HapticsBackend {
public:
    SdlRumble();
    ~SdlRumble() override;
    SdlRumble(const SdlRumble&) = delete;
    SdlRumble& operator=(const SdlRumble&) = delete;

    bool HasDevice() const { return controller || haptic; }
    void Vibrate(HapticStrength strength) override;

private:
    void* controller = nullptr; // SDL_GameController
    void* haptic = nullptr;     // SDL_Haptic
    bool started = false;
};

} // namespace engine
