#pragma once

#include "ads/RewardedVideoCase.h"
#include "analytics/IAnalyticsModule.h"
#include "persistence/AdType.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace handoff {

class AppMetricaAnalyticsModule;
class FacebookAnalyticsModule;

// No event uses it; kept for the tutorial funnel that has not been designed yet.
enum class TutorialStep : int32_t { TEMP_TODO_DELETE = 0 };

// The one place that turns game and advert happenings into analytics events: it builds the
// names and parameter sets and hands them to the Facebook and AppMetrica modules in a fixed
// order. Lives in the first scene, in the tree that survives scene loads; it registers itself
// when created (a second one throws engine::PlainError while the first exists) and builds its
// modules then, starting the Facebook library.
//
// Advert reports carry "ad_type", "placement", "result", "connection" in that order, and go to
// AppMetrica first, Facebook second; level reports go to Facebook first, then AppMetrica, then
// ask AppMetrica to flush. Plain events (no parameters) go to the module list, which holds the
// Facebook module only. Reports never fail the caller and never wait for the network.
// Main thread only.
class AnalyticsController final : public engine::Component {
    ENGINE_COMPONENT(AnalyticsController)
public:
    AnalyticsController();
    ~AnalyticsController() override;

    // The registered controller, used by reporting code without checks. Throws
    // engine::MissingReferenceError when none is registered (or it has been destroyed).
    static AnalyticsController& Instance() { return *instance; }
    // The registered controller, or none.
    static engine::Ref<AnalyticsController> RegisteredInstance() { return instance; }

    // The tap that starts level `level`: "level_start" {num}.
    void OnLevelStart(int32_t level);
    // The end of level `level`: "level_finish" {num, result "win"|"lose"}.
    void OnLevelEnd(int32_t level, bool win);
    // After the back-end was asked for an interstitial: "video_ads_available", result
    // "success" when one is shown, else "not_available".
    void OnTryingShowInterstitial(bool result);
    // Every rewarded-video request; `result` is whether a video was loaded.
    void OnTryingShowRewVideo(RewardedVideoCase placement, bool result);
    // A rewarded video opened. `sessionViewNum` and `secondsLoading` are accepted, not reported.
    void OnRewVideoOpening(RewardedVideoCase placement, int32_t sessionViewNum, float secondsLoading);
    // The back-end reported the reward of a rewarded video. `sessionViewNum` is not reported.
    void OnRewVideoRewarded(RewardedVideoCase placement, int32_t sessionViewNum);
    // A rewarded video was clicked: nothing is reported.
    void OnRewardedVideoClicked();
    // An interstitial opened: it counts as started and watched at once.
    void OnInterstitialOpening();
    // A banner opened.
    void OnBannerOpening();
    // The answer of a rate-the-game prompt: "rate_us" {rate_result} to AppMetrica only.
    void OnAppRated(int32_t result);

    // Milestone events: sends `eventPrefix` + "total" when `sendTotal`, every time; then, for
    // the largest milestone of `levels` (listed from the largest down) strictly below
    // `subjCount`, sends `eventPrefix` + that number, once per installation (the marker is kept
    // in the preference store, so a store must be bound).
    void handleEventData(const std::string& eventPrefix, int32_t subjCount,
                         const std::vector<int32_t>& levels, bool sendTotal);

    // The "Share usage data" setting: while off, no report is recorded, and turning it off also
    // throws away every event waiting in the outbox. On by default; the services of the game
    // (engine::AnalyticsServices::Current()) keep the state.
    void SetSharingUsageData(bool share);
    bool SharesUsageData() const;

    // Whether the device has a route to the internet now: the "connection" parameter.
    static bool IsOnline();

protected:
    void Awake() override;

private:
    // Only the registered controller has modules; reports on one that failed to register
    // (a second controller) do nothing.
    bool IsRegistered() const { return facebookModule != nullptr; }
    // To every module of the list, with or without parameters.
    void sendEvent(const std::string& eventName, AnalyticsEventParams eventParams = nullptr);
    // "user_adviews_total", then the view event of `adType`.
    void OnAdOpening(AdType adType);
    // The first element of `levels` strictly below `sessionsCount`, or 0.
    static int32_t getEventPostfix(int32_t sessionsCount, const std::vector<int32_t>& levels);

    std::vector<std::shared_ptr<IAnalyticsModule>> analyticsModules;
    std::shared_ptr<AppMetricaAnalyticsModule> appMetricaModule;
    std::shared_ptr<FacebookAnalyticsModule> facebookModule;

    inline static engine::Ref<AnalyticsController> instance;
};

} // namespace handoff
