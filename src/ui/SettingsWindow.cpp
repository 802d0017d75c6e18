/*
 * Ties three toggles to the static getters and setters of PlayerSettings through one table, so
 * each switch starts at the stored value and passes later changes straight to its setter.
 */
#include "ui/SettingsWindow.h"

#include "foundation/Utils.h"
#include "game/PlayerSettings.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Toggle.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(SettingsWindow);

void SettingsWindow::Init(Action onClose) {
    struct Row {
        engine::Toggle* toggle;
        bool (*read)();
        void (*write)(bool);
    };
    const Row rows[] = {
        {soundToggle.Get(), &PlayerSettings::IsSoundOn, &PlayerSettings::SetSoundOn},
        {vibrationToggle.Get(), &PlayerSettings::IsVibrationOn, &PlayerSettings::SetVibrationOn},
        {shareUsageToggle.Get(), &PlayerSettings::IsShareUsageDataOn, &PlayerSettings::SetShareUsageDataOn},
    };
    for (const Row& row : rows) {
        if (!row.toggle) continue;
        // The value goes in before the setter is attached, so on a first Init filling in the
        // switch cannot reach the setter.
        row.toggle->SetIsOn(row.read());
        row.toggle->onValueChanged = row.write;
    }
    onCloseExternal = [onClose = std::move(onClose)] { Utils::SafeInvoke(onClose); };
    RemoveButtonsListeners();
    // The listener keeps a Ref and looks the window up at each press, so a press that finds no
    // window does nothing.
    engine::Ref<SettingsWindow> self(this);
    SetCloseButtonsListener([self] {
        if (SettingsWindow* window = self.Get()) window->StartCloseAnim(nullptr);
    });
    BaseInit();
}

void SettingsWindow::Describe(engine::FieldVisitor& visitor) {
    BaseWindow::Describe(visitor);
    visitor.Field("soundToggle", soundToggle);
    visitor.Field("vibrationToggle", vibrationToggle);
    visitor.Field("shareUsageToggle", shareUsageToggle);
}

} // namespace handoff
