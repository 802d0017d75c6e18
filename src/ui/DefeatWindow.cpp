/*
 * Wires a window's buttons for one showing: a restart press runs the caller's callback and starts
 * the close animation, while the close buttons only start the animation.
 */
#include "ui/DefeatWindow.h"

#include "foundation/Utils.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(DefeatWindow);

void DefeatWindow::Init(const Args& payload, Action onClose) {
    engine::Ref<DefeatWindow> self(this);
    answered = false;
    // Init runs for each showing, so the previous showing's callback has to go first.
    restartBtn->onClick.RemoveAllListeners();
    restartBtn->onClick.AddListener([self, onRestartClicked = payload.onRestartClicked] {
        DefeatWindow* window = self.Get();
        if (!window || window->answered) return;
        // Set before the callback, so a press arriving while it runs is already ignored.
        window->answered = true;
        Utils::SafeInvoke(onRestartClicked);
        window->StartCloseAnim(nullptr);
    });
    onCloseExternal = [onClose = std::move(onClose)] { Utils::SafeInvoke(onClose); };
    SetCloseButtonsListener([self] {
        if (DefeatWindow* window = self.Get()) window->StartCloseAnim(nullptr);
    });
    BaseInit();
}

void DefeatWindow::Describe(engine::FieldVisitor& visitor) {
    BaseWindow::Describe(visitor);
    visitor.Field("restartBtn", restartBtn);
}

} // namespace handoff
