#pragma once

#include "foundation/EventSubscription.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <optional>
#include <vector>

namespace engine {
class Button;
}

namespace handoff {

// Keeps a rewarded-video button clickable exactly when a rewarded video can be shown, as the
// AdsController says. It reads availability each time it becomes active and whenever the
// controller reports a loaded video, a failed load or a paid reward; it does not poll, never
// hides the button and does not handle the click. The AdsController must be registered before
// the button first becomes active.
//
// Scene fields: "button" (Button reference, optional: the Button on the same object otherwise).
class VideoAdButtonActivator final : public engine::Component {
    ENGINE_COMPONENT(VideoAdButtonActivator)
public:
    void Describe(engine::FieldVisitor& visitor) override;

    engine::Ref<engine::Button> button;

protected:
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Falls back to the Button on this object when none is set.
    engine::Button& TheButton();
    void SetInteractable(bool interactable);
    void ReadAvailability();

    // Absent until start-up: an activator destroyed before it has nothing to unsubscribe.
    std::optional<std::vector<EventSubscription>> subscriptions;
};

} // namespace handoff
