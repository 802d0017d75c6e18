/*
 * Routes a vibration request from the static entry point to the current world's service and on to
 * the attached backend.
 */
#include "platform/haptics/Haptics.h"

namespace engine {

Haptics& Haptics::Current() { return World::Current().Service<Haptics>(); }

void Haptics::Vibrate(HapticStrength strength) {
    // Without a current world the request is dropped uncounted.
    if (!World::HasCurrent()) return;
    Current().Pulse(strength);
}

void Haptics::Pulse(HapticStrength strength) {
    if (!enabled) return;
    ++pulsesRequested;
    if (backend) backend->Vibrate(strength);
}

HapticPulse PulseFor(HapticStrength strength) {
    switch (strength) {
    case HapticStrength::Light: return {0.3f, 30};
    case HapticStrength::Medium: return {0.6f, 80};
    case HapticStrength::Strong: return {1.0f, 250};
    }
    // Reached only by a value outside the enum: no strength, no length.
    return {0.0f, 0};
}

} // namespace engine
