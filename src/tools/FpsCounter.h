#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <string>

namespace engine {
class Text;
}

namespace handoff {

// Shows a smoothed frame rate in the text label on its own object: each frame the rate
// moves 5% of the way toward the momentary rate (1 / the frame's duration) and the label
// shows it rounded to a whole number, a half to the even neighbour ("58" for 58.5).
// The duration is the frame's real (unscaled) time, so the counter reads the same with the
// game paused or slowed; a frame of no measurable duration leaves the rate as it was.
//
// Scene fields: none. `text` is found on the object when the component first becomes active.
class FpsCounter final : public engine::Component {
    ENGINE_COMPONENT(FpsCounter)
public:
    engine::Ref<engine::Text> text;
    float fps = 0.0f;

    // The label's text for a rate: the nearest whole number, halves to even.
    static std::string Format(float rate);

protected:
    void Start() override;
    void Update() override;
};

} // namespace handoff
