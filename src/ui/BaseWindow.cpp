#include "ui/BaseWindow.h"

#include "foundation/Utils.h"
#include "platform/anim/Animator.h"
#include "platform/core/World.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UiSystem.h"

#include <utility>

namespace handoff {

void BaseWindow::SetCloseButtonsListener(Action action) {
    for (auto& button : closeButtons)
        button->onClick.AddListener([action] { Utils::SafeInvoke(action); });
}

void BaseWindow::RemoveButtonsListeners() {
    for (auto& button : closeButtons)
        button->onClick.RemoveAllListeners();
}

void BaseWindow::BaseInit() {
    isClosingStarted = false;
}

void BaseWindow::OnEnable() {
    if (auto* group = GetComponent<engine::CanvasGroup>()) {
        group->blocksRaycasts = true;
        group->interactable = true;
    }
    engine::UiSystem::Current().HoldGameInput(this);
}

void BaseWindow::OnDisable() {
    // The world may be going away with its UI system.
    if (auto* ui = engine::World::Current().FindService<engine::UiSystem>()) ui->ReleaseGameInput(this);
}

void BaseWindow::StartCloseAnim(Action onClose) {
    if (isClosingStarted) return;
    isClosingStarted = true;
    RemoveButtonsListeners();
    engine::Ref<BaseWindow> self(this);
    onCloseAnimationEnd = [self, onClose = std::move(onClose)] {
        if (BaseWindow* window = self.Get()) {
            // Taken out before it runs: the owner's callback may prepare the next showing,
            // which sets a new one that must survive.
            Action external = std::exchange(window->onCloseExternal, nullptr);
            Utils::SafeInvoke(external);
        }
        Utils::SafeInvoke(onClose);
    };
    SetAnimatorTrigger("Close");
}

void BaseWindow::OnCloseAnimationEnd() {
    // Cleared before it runs for the same reason: a new showing may start inside it.
    Action end = std::exchange(onCloseAnimationEnd, nullptr);
    Utils::SafeInvoke(end);
}

void BaseWindow::SetAnimatorTrigger(std::string_view trigger) {
    animator->SetTrigger(trigger);
}

bool BaseWindow::InvokeNamed(std::string_view operation) {
    if (operation != "OnCloseAnimationEnd") return false;
    OnCloseAnimationEnd();
    return true;
}

void BaseWindow::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("closeButtons", closeButtons);
    visitor.Field("animator", animator);
}

} // namespace handoff
