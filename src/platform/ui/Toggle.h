#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {

class Button;
class Image;
class RectTransform;

// An on/off switch: a Button on the same object flips it; the track takes the on or off
// colour and the knob slides to the right (on) or the left (off). Reusable by any window
// (settings, shop filters).
//
// Scene fields: "isOn" (bool, default true), "track" (Image reference), "knob"
// (RectTransform reference), "knobTravel" (float: the knob's anchored x is +travel when on,
// -travel when off, default 60), "onColor", "offColor" (colours).
class Toggle final : public Component {
    ENGINE_COMPONENT(Toggle)
public:
    bool isOn = true;
    Ref<Image> track;
    Ref<RectTransform> knob;
    float knobTravel = 60.0f;
    glm::vec4 onColor{0.30f, 0.69f, 0.31f, 1.0f};
    glm::vec4 offColor{0.45f, 0.47f, 0.50f, 1.0f};

    // Run with the new state after each flip by a press (not after SetIsOn).
    std::function<void(bool isOn)> onValueChanged;

    bool IsOn() const { return isOn; }
    // Shows `value` without telling the listener (a window showing the saved state).
    void SetIsOn(bool value);
    // The button that flips it, on the same object; null when there is none.
    Button* GetButton() const;

    void Describe(FieldVisitor& visitor) override;

protected:
    void Awake() override;

private:
    void ShowState();
};

} // namespace engine
