/*
 * Passes on only the pulse's length; the browser call takes no strength.
 */
#include "platform/haptics/web/BrowserVibration.h"

#include <emscripten/html5.h>

namespace engine {

void BrowserVibration::Vibrate(HapticStrength strength) {
    emscripten_vibrate(PulseFor(strength).milliseconds);
}

} // namespace engine
