/*
 * Turns a tap into listener calls: Press checks that a click is allowed, stamps the current frame
 * and then invokes onClick, while enabling and disabling add the button to the world's UiSystem
 * and take it out again.
 */
#include "platform/ui/Button.h"

#include "platform/audio/Sound.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UiSystem.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Button);

bool Button::IsInteractable() const {
    return interactable && IsAlive() && IsActiveAndEnabled() &&
           CanvasGroup::AllowsInteraction(GetGameObject());
}

bool Button::Press() {
    if (!IsInteractable()) return false;
    // Stamped before the listeners run, so a listener that asks WasPressedThisFrame already gets
    // true.
    lastPressedFrame = Time::FrameCount();
    Sound::Play("Button");
    onClick.Invoke();
    return true;
}

bool Button::WasPressedThisFrame() const {
    return lastPressedFrame >= 0 && lastPressedFrame == Time::FrameCount();
}

void Button::Describe(FieldVisitor& visitor) {
    visitor.Field("interactable", interactable);
}

void Button::OnEnable() {
    World::Current().Service<UiSystem>().Register(*this);
    registered = true;
}

void Button::OnDisable() {
    if (!registered) return;
    registered = false;
    // The lookup can return null, and then there is nothing to leave.
    if (auto* ui = World::Current().FindService<UiSystem>()) ui->Unregister(*this);
}

} // namespace engine
