/*
 * Answers the ads controller on the spot and keeps no state between calls. Since interstitials are
 * refused each time, the controller's timer goes on retrying with this back-end.
 */
#include "ads/DummyAdController.h"

#include "foundation/Utils.h"
#include "platform/Log.h"

#include <utility>

namespace handoff {

DummyAdController::DummyAdController(RewardedVideoEventsContainer events) : events(std::move(events)) {
    engine::Log::Info("DummyAdController RewardVideo only ctor");
}

DummyAdController::DummyAdController(RewardedVideoEventsContainer events, Action onInterstitialOpening,
                                     Action onBannerOpening)
    : DummyAdController(std::move(events)) {
    this->onInterstitialOpening = std::move(onInterstitialOpening);
    this->onBannerOpening = std::move(onBannerOpening);
    engine::Log::Info("DummyAdController full ctor");
}

void DummyAdController::DeleteBanner() {
    engine::Log::Write("DeleteBanner");
}

void DummyAdController::RequestRewardBasedVideo() {
    engine::Log::Write("RequestRewardBasedVideo");
}

bool DummyAdController::TryShowInterstitial() {
    engine::Log::Write("TryShowInterstitial");
    return false;
}

void DummyAdController::TryShowRewVideo(Action onAdRewarded) {
    // The reward bypasses the AdRewarded hook, so a video shown here starts no 90 s timer pause
    // and publishes nothing to rewarded-video listeners.
    Utils::SafeInvoke(onAdRewarded);
}

bool DummyAdController::IsRewardVideoLoaded() {
    return true;
}

} // namespace handoff
