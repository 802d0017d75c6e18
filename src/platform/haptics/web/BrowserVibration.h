#pragma once

#include "platform/haptics/Haptics.h"

namespace engine {

// The browser's vibration call (navigator.vibrate through emscripten_vibrate): phones that have
// a motor buzz for the pulse's length; other browsers ignore it.
class BrowserVibration final : public HapticsBackend {
public:
    void Vibrate(HapticStrength strength) override;
};

} // namespace engine
