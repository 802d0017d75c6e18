/*
 * Combines a graphic's own colour alpha with that of its canvas groups, and lets animation read
 * and write only the own alpha.
 */
#include "platform/ui/Graphic.h"

#include "platform/ui/CanvasGroup.h"

namespace engine {

float Graphic::EffectiveAlpha() const {
    return color.a * CanvasGroup::EffectiveAlpha(GetGameObject());
}

std::optional<float> Graphic::GetAnimatedFloat(std::string_view name) const {
    if (name == "alpha") return color.a;
    return std::nullopt;
}

bool Graphic::SetAnimatedFloat(std::string_view name, float value) {
    if (name != "alpha") return false;
    color.a = value;
    return true;
}

} // namespace engine
