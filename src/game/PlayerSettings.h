#pragma once

namespace handoff {

// The player's three switches (sound, vibration, sharing usage data): each kept in the save
// store and applied at once to what it governs (the world's sound and haptics, the analytics
// controller). A store must be bound. Main thread only.
class PlayerSettings {
public:
    PlayerSettings() = delete;

    // Applies every saved choice (at start-up, after the first scene has loaded).
    static void ApplySaved();

    static bool IsSoundOn();
    static void SetSoundOn(bool on);
    static bool IsVibrationOn();
    static void SetVibrationOn(bool on);
    static bool IsShareUsageDataOn();
    static void SetShareUsageDataOn(bool on);
};

} // namespace handoff
