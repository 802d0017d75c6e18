/*
 * Mirrors the ads controller's rewarded-video availability onto a button. OnEnable and Start read
 * the state directly, and from Start on three subscriptions keep it current until OnDestroy
 * removes them.
 */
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
    // Looked up once and stored in the field; every change to the button passes through here.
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
    // Read again because a video that loaded between OnEnable and the subscriptions below would
    // otherwise go unnoticed.
    ReadAvailability();
    // OnDestroy removes these handlers. Should one ever outlive the activator, the weak handle
    // throws at the publication instead of touching freed memory.
    engine::Ref<VideoAdButtonActivator> self(this);
    AdsController& ads = AdsController::Instance();
    // A loaded video needs no query. After a failure or a reward the back-end may or may not hold
    // another one, so those handlers ask.
    subscriptions->push_back(ads.AddRewardVideoLoadedListener([self] { self->SetInteractable(true); }));
    subscriptions->push_back(ads.AddRewardVideoFailedToLoadListener([self] { self->ReadAvailability(); }));
    subscriptions->push_back(ads.AddRewardVideoRewardedListener([self] { self->ReadAvailability(); }));
}

void VideoAdButtonActivator::OnDestroy() {
    if (!subscriptions) return;
    for (const EventSubscription& subscription : *subscriptions)
        subscription.Unsubscribe();
}

} // namespace handoff
