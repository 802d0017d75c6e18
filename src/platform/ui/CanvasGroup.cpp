/*
 * Answers opacity and input questions for an object by climbing from it through its ancestors and
 * combining the enabled groups on the way. Each query hands ForEachGroup a visitor whose return
 * value decides whether the climb goes on. With no enabled group found, the starting values stand:
 * alpha 1, interaction allowed, raycasts blocked.
 */
#include "platform/ui/CanvasGroup.h"

#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CanvasGroup);

namespace {
// Calls `visit` with every enabled group on `object` and its ancestors, nearest first,
// until it returns false.
template <class F> void ForEachGroup(const GameObject& object, F&& visit) {
    for (const Transform* t = &object.GetTransform(); t; t = t->Parent()) {
        const CanvasGroup* group = t->GetGameObject().GetComponent<CanvasGroup>();
        if (group && group->Enabled() && !visit(*group)) return;
    }
}
} // namespace

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
    float alpha = 1.0f;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        // Nested alphas of 0.5 and 0.4 give 0.2; the climb goes on to the root because each factor
        // counts.
        alpha *= g.alpha;
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        // Returning the flag ends the climb at the first group that forbids, so a group higher up
        // cannot overwrite the false.
        allowed = g.interactable;
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::BlocksRaycasts(const GameObject& object) {
    bool blocks = true;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        blocks = g.blocksRaycasts;
        return blocks;
    });
    return blocks;
}

std::optional<float> CanvasGroup::GetAnimatedFloat(std::string_view name) const {
    if (name == "opacity") return alpha;
    return std::nullopt;
}

bool CanvasGroup::SetAnimatedFloat(std::string_view name, float value) {
    if (name != "opacity") return false;
    alpha = value;
    return true;
}

void CanvasGroup::Describe(FieldVisitor& visitor) {
    visitor.Field("alpha", alpha);
    visitor.Field("interactable", interactable);
    visitor.Field("blocksRaycasts", blocksRaycasts);
}

} // namespace engine
