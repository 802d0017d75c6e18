#pragma once

#include <functional>

namespace handoff {

// An advert back-end as the ads controller uses it. The controller creates one at its start-up
// and hands it the hooks (RewardedVideoEventsContainer) and, unless adverts are switched off,
// the interstitial- and banner-opening callbacks. Every operation is called on the main thread,
// and a back-end must raise every hook and callback on the main thread too: the controller reads
// the game clock, publishes bus events and switches scene objects inside them.
class IAdController {
public:
    using Action = std::function<void()>;

    virtual ~IAdController() = default;

    // Removes the banner and shows no further banners (adverts switched off for good).
    virtual void DeleteBanner() = 0;
    // Starts loading a rewarded video. The controller asks only after a failed load; loading the
    // first video and the next one after each showing is the back-end's own task.
    virtual void RequestRewardBasedVideo() = 0;
    // Shows an interstitial now if one is ready; true when it is being shown. Pacing is decided
    // by the controller before it asks.
    virtual bool TryShowInterstitial() = 0;
    // Shows the loaded rewarded video. `onAdRewarded` runs once when the user has earned the
    // reward of this showing, and not at all otherwise. Called only right after
    // IsRewardVideoLoaded() answered true.
    virtual void TryShowRewVideo(Action onAdRewarded) = 0;
    // Whether a rewarded video can be shown now. Asked often: answers at once, no side effects.
    virtual bool IsRewardVideoLoaded() = 0;
};

} // namespace handoff
