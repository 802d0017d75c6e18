#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>

namespace engine {
class Image;
}

namespace handoff {

// A full-screen image that fades the screen to opaque or back to transparent over one
// second of game time and then runs a callback. Its red, green and blue stay as set in
// the scene; only the alpha moves.
//
// Each fade is a condition of the scheduler tested at every end of frame, so a fade stands
// still at time scale 0, and a level load (which ends the scheduler's routines) stops it
// where it is: the overlay keeps its alpha and the callback never runs. Fades started while
// another runs do not cancel it; both set the alpha every frame until each completes.
//
// Scene fields: "img" (Image reference).
class UIFadeBeh final : public engine::Component {
    ENGINE_COMPONENT(UIFadeBeh)
public:
    using Action = std::function<void()>;
    static constexpr float kDuration = 1.0f;

    engine::Ref<engine::Image> img;

    // Replaces the image's alpha, keeping its colour.
    void SetAlpha(float a);
    // Shows the overlay and fades it from transparent to opaque (slow start: t^1.5), then
    // runs `cb`; the overlay stays shown and opaque.
    void FadeIn(Action cb);
    // Shows the overlay and fades it from opaque to transparent (linear), then runs `cb` and
    // hides the overlay.
    void FadeOut(Action cb);

    void Describe(engine::FieldVisitor& visitor) override;
};

} // namespace handoff
