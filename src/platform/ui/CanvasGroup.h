#pragma once

#include "platform/anim/AnimatableProperties.h"
#include "platform/core/Component.h"

namespace engine {

class GameObject;

// Opacity and input for a whole subtree: the alphas of the groups on an object and its
// parents multiply into every graphic below them, a group that is not interactable makes
// every button below it ignore taps, and one that does not block raycasts lets taps through
// to whatever lies under its subtree. Window animations fade a window through its group:
// animations and tweens reach `alpha` as the animatable float "opacity".
//
// Scene fields: "alpha" (float 0..1, default 1), "interactable" (bool, default true),
// "blocksRaycasts" (bool, default true).
class CanvasGroup final : public Component, public AnimatableProperties {
    ENGINE_COMPONENT(CanvasGroup)
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    // The product of the alphas of the enabled groups on `object` and above it.
    static float EffectiveAlpha(const GameObject& object);
    // False when an enabled group on `object` or above it is not interactable.
    static bool AllowsInteraction(const GameObject& object);
    // False when an enabled group on `object` or above it does not block raycasts.
    static bool BlocksRaycasts(const GameObject& object);

    std::optional<float> GetAnimatedFloat(std::string_view name) const override;
    bool SetAnimatedFloat(std::string_view name, float value) override;

    void Describe(FieldVisitor& visitor) override;
};

} // namespace engine
