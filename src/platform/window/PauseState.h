#pragma once

namespace engine {

// Whether the windowed loop should run: it halts while the window is minimised, hidden or
// has lost the input focus, and resumes when it is back. Kept apart from SDL so that the
// rules can be tested without a window.
class PauseState {
public:
    enum class WindowEvent { FocusLost, FocusGained, Minimized, Restored, Hidden, Shown };

    void OnWindowEvent(WindowEvent event);
    bool IsPaused() const { return !focused || minimized || hidden; }
    // True once after a pause ended: the loop must not count the paused time as a frame.
    bool TakeResumed();

private:
    bool focused = true;
    bool minimized = false;
    bool hidden = false;
    bool wasPaused = false;
    bool resumed = false;
};

} // namespace engine
