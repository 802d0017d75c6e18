#pragma once

#include "ads/AdsController.h"
#include "ads/IAdController.h"
#include "ads/RewardedVideoEventsContainer.h"
#include "platform/core/Time.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace handoff::testing {

// An advert back-end a test steers: whether a video is loaded and an interstitial available,
// when the hooks fire and when the reward of a showing is paid. It notes every call, and the
// game time of each interstitial request. Its state is shared with the test, which keeps it
// after the ads controller has taken the back-end.
class FakeAdBackend final : public IAdController {
public:
    struct State {
        std::vector<std::string> calls;
        std::vector<double> interstitialAskedAt;
        bool videoLoaded = true;
        bool interstitialAvailable = false;
        // A network that has a video ready again as soon as one is requested.
        bool loadsOnRequest = false;
        // Pays the per-show reward inside TryShowRewVideo; otherwise it waits in pendingReward.
        bool paysAtOnce = true;
        std::function<void()> pendingReward;
        std::optional<RewardedVideoEventsContainer> events;
        std::optional<AdsController::OpeningCallbacks> openings;
        bool built = false;

        // The hooks and callbacks as the back-end would raise them.
        void RaiseLoaded() { events->AdLoaded()(); }
        void RaiseFailedToLoad() { events->AdFailedToLoad()(); }
        void RaiseRewarded() { events->AdRewarded()(); }
        void RaiseOpening() { events->AdOpening()(); }
        void RaiseClicked() { events->AdClicked()(); }
        void RaiseInterstitialOpening() { openings->onInterstitialOpening(); }
        void RaiseBannerOpening() { openings->onBannerOpening(); }
    };

    explicit FakeAdBackend(std::shared_ptr<State> state) : state(std::move(state)) {}

    // A factory for AdsController::SetBackendFactory that builds a back-end over `state`.
    static AdsController::BackendFactory Factory(std::shared_ptr<State> state) {
        return [state](RewardedVideoEventsContainer events,
                       std::optional<AdsController::OpeningCallbacks> openings) {
            state->events.emplace(std::move(events));
            state->openings = std::move(openings);
            state->built = true;
            return std::make_unique<FakeAdBackend>(state);
        };
    }

    void DeleteBanner() override { state->calls.push_back("DeleteBanner"); }
    void RequestRewardBasedVideo() override {
        state->calls.push_back("RequestRewardBasedVideo");
        if (state->loadsOnRequest) state->videoLoaded = true;
    }
    bool TryShowInterstitial() override {
        state->calls.push_back("TryShowInterstitial");
        state->interstitialAskedAt.push_back(engine::Time::GameTime());
        return state->interstitialAvailable;
    }
    void TryShowRewVideo(Action onAdRewarded) override {
        state->calls.push_back("TryShowRewVideo");
        if (state->paysAtOnce)
            onAdRewarded();
        else
            state->pendingReward = std::move(onAdRewarded);
    }
    bool IsRewardVideoLoaded() override { return state->videoLoaded; }

private:
    std::shared_ptr<State> state;
};

} // namespace handoff::testing
