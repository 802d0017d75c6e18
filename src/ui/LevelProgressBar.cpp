/*
 * Turns a progress value into anchor positions, so the bar follows its parent's width without any
 * pixel arithmetic.
 */
#include "ui/LevelProgressBar.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace handoff {

ENGINE_REGISTER_COMPONENT(LevelProgressBar);

void LevelProgressBar::SetProgress(float value) {
    // NaN needs its own test because std::clamp would pass it through: its comparisons with NaN
    // are all false.
    progress = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (engine::RectTransform* rect = fill.Get()) rect->anchorMax.x = progress;
    if (engine::RectTransform* rect = knob.Get()) rect->anchorMin.x = rect->anchorMax.x = progress;
}

void LevelProgressBar::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("fill", fill);
    visitor.Field("knob", knob);
}

} // namespace handoff
