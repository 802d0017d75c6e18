#pragma once

#include "ui/BaseWindow.h"

namespace handoff {

// The level-failed window: a restart button that runs the restart callback and then
// closes the window.
//
// One showing is answered once: after the first press of the restart button the window
// ignores it, so a second tap cannot start the level twice.
//
// Scene fields (besides BaseWindow's): "restartBtn" (Button reference).
class DefeatWindow final : public BaseWindow {
    ENGINE_COMPONENT(DefeatWindow)
public:
    struct Args {
        // Run at the restart press, before the window starts closing.
        Action onRestartClicked;

        explicit Args(Action onRestartClicked) : onRestartClicked(std::move(onRestartClicked)) {}
    };

    engine::Ref<engine::Button> restartBtn;

    // Prepares one showing: wires the restart and close buttons and keeps `onClose` for the
    // end of the close animation.
    void Init(const Args& payload, Action onClose);

    void Describe(engine::FieldVisitor& visitor) override;

private:
    bool answered = false;
};

} // namespace handoff
