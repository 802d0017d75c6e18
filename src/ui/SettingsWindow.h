#pragma once

#include "ui/BaseWindow.h"

namespace engine {
class Toggle;
}

namespace handoff {

// The settings window, opened from the HUD's gear: switches for sound, vibration and sharing
// usage data. Each shows the saved choice when the window opens; a flip is saved and applied
// at once. The close buttons close it.
//
// Scene fields (besides BaseWindow's): "soundToggle", "vibrationToggle", "shareUsageToggle"
// (Toggle references).
class SettingsWindow final : public BaseWindow {
    ENGINE_COMPONENT(SettingsWindow)
public:
    engine::Ref<engine::Toggle> soundToggle;
    engine::Ref<engine::Toggle> vibrationToggle;
    engine::Ref<engine::Toggle> shareUsageToggle;

    // Prepares one showing: the switches read the saved choices, the close buttons close the
    // window, and `onClose` runs when its close animation has ended.
    void Init(Action onClose);

    void Describe(engine::FieldVisitor& visitor) override;
};

} // namespace handoff
