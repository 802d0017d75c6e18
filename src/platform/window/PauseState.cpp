/*
 * Folds window events into three flags and notes when the last cause of a pause clears, keeping
 * that note until TakeResumed collects it.
 */
#include "platform/window/PauseState.h"

namespace engine {

void PauseState::OnWindowEvent(WindowEvent event) {
    switch (event) {
    case WindowEvent::FocusLost: focused = false; break;
    case WindowEvent::FocusGained: focused = true; break;
    case WindowEvent::Minimized: minimized = true; break;
    case WindowEvent::Restored: minimized = false; break;
    case WindowEvent::Hidden: hidden = true; break;
    case WindowEvent::Shown: hidden = false; break;
    }
    bool paused = IsPaused();
    // Only the change from paused to running counts: regaining focus while still minimised sets
    // nothing.
    if (wasPaused && !paused) resumed = true;
    wasPaused = paused;
}

bool PauseState::TakeResumed() {
    bool r = resumed;
    resumed = false;
    return r;
}

} // namespace engine
