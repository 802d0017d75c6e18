#pragma once

#include "ads/IAdController.h"
#include "ads/RewardedVideoEventsContainer.h"

namespace handoff {

// The back-end with no advert network behind it: a rewarded video is always ready and pays its
// reward inside TryShowRewVideo, interstitials and banners never appear, and none of the hooks
// or opening callbacks it keeps is ever raised. Each operation writes a log line so that a tester
// can follow what the game asked for.
class DummyAdController final : public IAdController {
public:
    // The rewarded-only form, used when adverts are switched off. Logs
    // "DummyAdController RewardVideo only ctor".
    explicit DummyAdController(RewardedVideoEventsContainer events);
    // The full form: the rewarded-only form first (its log line comes first), then the two
    // opening callbacks, then "DummyAdController full ctor".
    DummyAdController(RewardedVideoEventsContainer events, Action onInterstitialOpening,
                      Action onBannerOpening);

    // Logs "DeleteBanner".
    void DeleteBanner() override;
    // Logs "RequestRewardBasedVideo".
    void RequestRewardBasedVideo() override;
    // Logs "TryShowInterstitial"; always false.
    bool TryShowInterstitial() override;
    // Runs `onAdRewarded` (when present) before returning; logs nothing.
    void TryShowRewVideo(Action onAdRewarded) override;
    // Always true.
    bool IsRewardVideoLoaded() override;

private:
    RewardedVideoEventsContainer events;
    Action onInterstitialOpening;
    Action onBannerOpening;
};

} // namespace handoff
