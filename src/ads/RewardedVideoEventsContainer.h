#pragma once

#include <functional>
#include <utility>

namespace handoff {

// The five hooks through which an advert back-end tells the ads controller what happened to
// its rewarded videos. Set once at construction and only read afterwards; the container has
// no behaviour of its own. A back-end raises them on the main thread.
class RewardedVideoEventsContainer {
public:
    using Action = std::function<void()>;

    RewardedVideoEventsContainer(Action OnAdLoaded, Action OnAdFailedToLoad, Action OnAdRewarded,
                                 Action OnAdOpening, Action AdClicked)
        : adLoaded(std::move(OnAdLoaded)), adFailedToLoad(std::move(OnAdFailedToLoad)),
          adRewarded(std::move(OnAdRewarded)), adOpening(std::move(OnAdOpening)),
          adClicked(std::move(AdClicked)) {}

    // A rewarded video has finished loading and can be shown.
    const Action& AdLoaded() const { return adLoaded; }
    // Loading a rewarded video failed.
    const Action& AdFailedToLoad() const { return adFailedToLoad; }
    // The network reports that the user earned the reward of the video being shown.
    const Action& AdRewarded() const { return adRewarded; }
    // A rewarded video opens and starts to play.
    const Action& AdOpening() const { return adOpening; }
    // The user clicked the rewarded video.
    const Action& AdClicked() const { return adClicked; }

private:
    Action adLoaded;
    Action adFailedToLoad;
    Action adRewarded;
    Action adOpening;
    Action adClicked;
};

} // namespace handoff
