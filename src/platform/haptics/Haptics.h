#pragma once

#include "platform/core/World.h"

namespace engine {

enum class HapticStrength { Light, Medium, Strong };

// Where a vibration goes: SDL's rumble on the desktop, the browser's or the phone's vibration
// call in those builds, a recording in tests.
class HapticsBackend {
public:
    virtual ~HapticsBackend() = default;
    virtual void Vibrate(HapticStrength strength) = 0;
};

// What the game asks of vibration: a short light, medium or strong pulse now. Without a
// backend (headless runs, a desktop without a rumbling device) a request only counts.
class Haptics final : public WorldService {
public:
    explicit Haptics(World&) {}

    static Haptics& Current();
    // A pulse on the current world's backend, unless vibration is switched off.
    static void Vibrate(HapticStrength strength);

    // The backend must outlive its attachment; nullptr detaches.
    void Attach(HapticsBackend* attached) { backend = attached; }
    HapticsBackend* AttachedBackend() const { return backend; }
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    void Pulse(HapticStrength strength);
    // Pulses asked for while enabled.
    int PulsesRequested() const { return pulsesRequested; }

private:
    HapticsBackend* backend = nullptr;
    bool enabled = true;
    int pulsesRequested = 0;
};

// Durations and strengths of the three pulses, shared by every backend.
struct HapticPulse {
    float intensity; // 0..1
    int milliseconds;
};
HapticPulse PulseFor(HapticStrength strength);

} // namespace engine
