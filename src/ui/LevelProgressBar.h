#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace engine {
class RectTransform;
}

namespace handoff {

// The HUD's level progress: how far the ball has come from its start to the goal, as a bar
// that fills from the left, with a knob at the front of the fill.
//
// Scene fields: "fill" (RectTransform stretched over the bar's height; its right anchor is
// moved), "knob" (RectTransform, optional; its anchors are moved to the fill's front).
class LevelProgressBar final : public engine::Component {
    ENGINE_COMPONENT(LevelProgressBar)
public:
    engine::Ref<engine::RectTransform> fill;
    engine::Ref<engine::RectTransform> knob;

    // `progress` from 0 (the start) to 1 (the goal); outside values are clamped.
    void SetProgress(float progress);
    float Progress() const { return progress; }

    void Describe(engine::FieldVisitor& visitor) override;

private:
    float progress = 0.0f;
};

} // namespace handoff
