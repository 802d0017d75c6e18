/*
 * Turns clicks of the button on the same object into an on/off state and mirrors it in the track's
 * colour and the knob's position. Both `Awake` and `SetIsOn` go through `ShowState`, which skips a
 * missing track or knob.
 */
#include "platform/ui/Toggle.h"

#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Toggle);

void Toggle::Awake() {
    if (Button* button = GetButton()) {
        // The listener holds a `Ref` instead of `this`, so a click after the toggle is gone does
        // nothing.
        Ref<Toggle> self(this);
        button->onClick.AddListener([self] {
            Toggle* toggle = self.Get();
            if (!toggle) return;
            toggle->isOn = !toggle->isOn;
            // Shown before the callback, so the listener sees the switch already in its new state.
            toggle->ShowState();
            if (toggle->onValueChanged) toggle->onValueChanged(toggle->isOn);
        });
    }
    ShowState();
}

void Toggle::SetIsOn(bool value) {
    isOn = value;
    ShowState();
}

Button* Toggle::GetButton() const { return GetComponent<Button>(); }

void Toggle::ShowState() {
    if (Image* image = track.Get()) image->SetColor(isOn ? onColor : offColor);
    if (RectTransform* rect = knob.Get()) rect->anchoredPosition.x = isOn ? knobTravel : -knobTravel;
}

void Toggle::Describe(FieldVisitor& visitor) {
    visitor.Field("isOn", isOn);
    visitor.Field("track", track);
    visitor.Field("knob", knob);
    visitor.Field("knobTravel", knobTravel);
    visitor.Field("onColor", onColor);
    visitor.Field("offColor", offColor);
}

} // namespace engine
