#pragma once

#include "platform/anim/AnimatableProperties.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

// Something the UI renderer draws in its object's rectangle, tinted by a colour whose alpha
// is multiplied by the object's canvas groups. Texts and images derive from it. Animations
// and tweens reach the colour's alpha as the animatable float "alpha".
class Graphic : public Component, public AnimatableProperties {
public:
    static constexpr const char* kTypeName = "Graphic";

    // Red, green, blue and alpha, each 0..1.
    glm::vec4 color{1.0f};

    glm::vec4 Color() const { return color; }
    void SetColor(const glm::vec4& value) { color = value; }
    // Replaces the alpha and keeps red, green and blue.
    void SetAlpha(float alpha) { color.a = alpha; }
    // The alpha the renderer draws with: the colour's alpha times the canvas groups' alphas.
    float EffectiveAlpha() const;

    std::optional<float> GetAnimatedFloat(std::string_view name) const override;
    bool SetAnimatedFloat(std::string_view name, float value) override;

protected:
    Graphic() = default;
};

} // namespace engine
