/*
 * Ties the saved switches to the systems they govern. Setters write to the store first and then
 * apply the value, while ApplySaved only reads and applies. Getters ask the store each time, so no
 * second copy can drift from it.
 */
#include "game/PlayerSettings.h"

#include "analytics/AnalyticsController.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/audio/Sound.h"
#include "platform/haptics/Haptics.h"

namespace handoff {
namespace {

void ApplySound(bool on) { engine::Sound::Current().SetMuted(!on); }
void ApplyVibration(bool on) { engine::Haptics::Current().SetEnabled(on); }
void ApplySharing(bool on) {
    // Without a registered controller the choice is only stored; a later ApplySaved or setter call
    // has to pass it on.
    if (AnalyticsController* analytics = AnalyticsController::RegisteredInstance().Get())
        analytics->SetSharingUsageData(on);
}

} // namespace

void PlayerSettings::ApplySaved() {
    ApplySound(IsSoundOn());
    ApplyVibration(IsVibrationOn());
    ApplySharing(IsShareUsageDataOn());
}

bool PlayerSettings::IsSoundOn() { return MyPlayerPrefs::IsSoundOn(); }

void PlayerSettings::SetSoundOn(bool on) {
    MyPlayerPrefs::SetSoundOn(on);
    ApplySound(on);
}

bool PlayerSettings::IsVibrationOn() { return MyPlayerPrefs::IsVibrationOn(); }

void PlayerSettings::SetVibrationOn(bool on) {
    MyPlayerPrefs::SetVibrationOn(on);
    ApplyVibration(on);
}

bool PlayerSettings::IsShareUsageDataOn() { return MyPlayerPrefs::IsShareUsageDataOn(); }

void PlayerSettings::SetShareUsageDataOn(bool on) {
    MyPlayerPrefs::SetShareUsageDataOn(on);
    ApplySharing(on);
}

} // namespace handoff
