#pragma once

#include "platform/core/Component.h"
#include "platform/ui/ButtonClickedEvent.h"

namespace engine {

// A tappable rectangle: the object's rectangle (RectTransform) is its hit area. A tap on it
// calls the `onClick` listeners when the button is interactable: its own flag is on, it is
// enabled on an active object and no canvas group above it forbids interaction.
//
// Scene fields: "interactable" (bool, default true). Listeners are added by code.
class Button final : public Component {
    ENGINE_COMPONENT(Button)
public:
    ButtonClickedEvent onClick;

    bool Interactable() const { return interactable; }
    void SetInteractable(bool value) { interactable = value; }
    // Whether a tap would click it now.
    bool IsInteractable() const;

    // Clicks the button as a tap would: when it is interactable, records the press and calls
    // the listeners before returning true; otherwise does nothing and returns false.
    bool Press();
    // The frame (Time::FrameCount) of the last press, or -1 before the first; the renderer
    // shows the pressed look for a few frames after it.
    int LastPressedFrame() const { return lastPressedFrame; }
    bool WasPressedThisFrame() const;

    void Describe(FieldVisitor& visitor) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool interactable = true;
    bool registered = false;
    int lastPressedFrame = -1;
};

} // namespace engine
