#include "ads/VideoAdButtonActivator.h"

#include "ads/AdsController.h"
#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(VideoAdButtonActivator);

void VideoAdButtonActivator::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("button", button);
}

engine::Button& VideoAdButtonActivator::TheButton() {
    if (!button) button = GetComponent<engine::Button>();
    return *button;
}

void VideoAdButtonActivator::SetInteractable(bool interactable) {
    TheButton().SetInteractable(interactable);
}

void VideoAdButtonActivator::ReadAvailability() {
    SetInteractable(AdsController::Instance().IsRewardVideoLoaded());
}

void VideoAdButtonActivator::OnEnable() {
    ReadAvailability();
}

void VideoAdButtonActivator::Start() {
    subscriptions.emplace();
    ReadAvailability();
    // The handlers hold the activator weakly; OnDestroy removes them anyway, this only covers a
    // publication that is already under way when the activator goes.
    engine::Ref<VideoAdButtonActivator> self(this);
    AdsController& ads = AdsController::Instance();
    subscriptions->push_back(ads.AddRewardVideoLoadedListener([self] {
        if (VideoAdButtonActivator* activator = self.Get()) activator->SetInteractable(true);
    }));
    subscriptions->push_back(ads.AddRewardVideoFailedToLoadListener([self] {
        if (VideoAdButtonActivator* activator = self.Get()) activator->ReadAvailability();
    }));
    subscriptions->push_back(ads.AddRewardVideoRewardedListener([self] {
        if (VideoAdButtonActivator* activator = self.Get()) activator->ReadAvailability();
    }));
}

void VideoAdButtonActivator::OnDestroy() {
    if (!subscriptions) return;
    for (const EventSubscription& subscription : *subscriptions)
        subscription.Unsubscribe();
}

} // namespace handoff
