#pragma once

#include "ads/IAdController.h"
#include "ads/RewardedVideoCase.h"
#include "ads/RewardedVideoEventsContainer.h"
#include "foundation/BaseEvent.h"
#include "foundation/EventSubscription.h"
#include "foundation/Initializer.h"
#include "platform/DateTime.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace handoff {

// The one component through which the game uses adverts. It owns the advert back-end (created at
// start-up), paces interstitials (none while adverts are switched off, never two within 30 s of
// game time, an optional timer that tries every 120 counted seconds and stops counting for 90 s
// of wall-clock time after a rewarded video), runs the rewarded-video flow, shows the banner
// backdrop while a banner is up, and reports every advert step to the AnalyticsController, which
// must be registered before any advert operation or hook runs.
//
// Lives in the first scene, in the tree that survives scene loads. It registers itself when
// created; a second one throws engine::PlainError while the first exists and stays unregistered.
// A pending reload check runs on the scheduler, so a level load ends it; the interstitial timer
// is counted by this component itself, so its count carries on across level loads.
//
// Scene fields: "bannerBackground" (GameObject reference, optional). Main thread only.
class AdsController final : public engine::Component {
    ENGINE_COMPONENT(AdsController)
public:
    using Action = std::function<void()>;
    using WallClock = std::function<engine::DateTime()>;
    // The callbacks a back-end raises when an interstitial or a banner opens.
    struct OpeningCallbacks {
        Action onInterstitialOpening;
        Action onBannerOpening;
    };
    // Builds the back-end at start-up. `openings` is absent when adverts are switched off: the
    // back-end is then built in its rewarded-only form.
    using BackendFactory = std::function<std::unique_ptr<IAdController>(
        RewardedVideoEventsContainer events, std::optional<OpeningCallbacks> openings)>;

    static constexpr float kInterstitialMinGapSeconds = 30.0f;
    static constexpr int kInterstitialTimerTicks = 120;
    static constexpr int kInterstitialTimerRetryTicks = 2;
    static constexpr double kTimerPauseAfterRewardSeconds = 90.0;
    static constexpr float kReloadCheckDelaySeconds = 0.5f;

    AdsController();
    ~AdsController() override;

    // The registered controller, used without checks. Throws engine::MissingReferenceError when
    // none is registered (or it has been destroyed).
    static AdsController& Instance() { return *instance; }
    // The registered controller, or none.
    static engine::Ref<AdsController> RegisteredInstance() { return instance; }

    // Subscriptions to the four rewarded-video channels; usable from construction on. The
    // returned handle removes the action again.
    EventSubscription AddRewardVideoLoadedListener(Action action);
    EventSubscription AddRewardVideoOpeningListener(Action action);
    EventSubscription AddRewardVideoFailedToLoadListener(Action action);
    EventSubscription AddRewardVideoRewardedListener(Action action);

    // Shows an interstitial if the pacing allows and the back-end has one; true if one is
    // being shown. Refusals for pacing report nothing to analytics.
    bool TryShowInterstitial();
    // Shows a rewarded video if one is loaded; `onAdRewarded` (optional) runs when its reward is
    // granted. Without a loaded video only the attempt is reported and `onAdRewarded` never runs.
    void TryShowRewardedVideo(Action onAdRewarded, RewardedVideoCase placement);
    // Whether a rewarded video can be shown now; false before start-up.
    bool IsRewardVideoLoaded() const;
    // Starts a new count of the session's rewarded-video views.
    void OnNewSessionStarted();
    // Switches adverts off for good (kept in the preference store): deletes the banner, hides
    // its backdrop, and refuses interstitials from now on. Rewarded videos stay available.
    // Needs the back-end: throws engine::PlainError before start-up.
    void OnDisableAdsPurchased();
    // Starts the interstitial timer: a tick every second of game time, the first one second from
    // now; at 120 counted ticks it tries an interstitial, again two ticks after a refusal, and
    // counts 120 anew after a success. Ticks within 90 s of wall-clock time after a rewarded
    // video's reward or click are not counted. Once started it runs for the rest of the session,
    // through level loads; a later call changes nothing (the count goes on where it is).
    void StartInterstitialShowingTimer();
    bool IsInterstitialTimerRunning() const { return interstitialTimerRunning; }
    // The ticks counted towards the next try.
    int InterstitialTimerTicks() const { return interstitialTimerTicks; }

    // For tests and for a real advert network: how the back-end is built at start-up (by
    // default a DummyAdController). Set it before the component first becomes active.
    void SetBackendFactory(BackendFactory factory) { backendFactory = std::move(factory); }
    // The device's local date and time, read for the 90 s pause; replaceable in tests.
    void SetWallClock(WallClock clock) { wallClock = std::move(clock); }

    // State the analytics reports draw on; read-only views for tests and diagnostics.
    int32_t SessionRewVideoViewNum() const { return sessionRewVideoViewNum; }
    float LastLoadedVideoLoadDuration() const { return lastLoadedVideoLoadDuration; }
    double LastTimeInterstitialShown() const { return lastTimeInterstitialShown; }
    RewardedVideoCase CurrentRewVideoPlacement() const { return currentRewVideoPlacement; }
    bool AdsDisabled() const { return adsDisabled; }

    void Describe(engine::FieldVisitor& visitor) override;

    engine::Ref<engine::GameObject> bannerBackground;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    RewardedVideoEventsContainer MakeRewardedVideoHooks();
    void OnAdLoaded();
    void OnAdFailedToLoad();
    void ReloadCheck();
    void OnAdRewarded();
    void OnAdOpening();
    void OnAdClicked();
    void OnInterstitialOpening();
    void OnBannerOpening();
    bool IsInterstitialTimerPaused() const;
    void OnInterstitialTimerTick();
    static double Now();

    std::unique_ptr<IAdController> adController;
    bool adsDisabled = false;
    BaseEvent<> rewardVideoLoadedEvent;
    BaseEvent<> rewardVideoOpeningEvent;
    BaseEvent<> rewardVideoFailedToLoadEvent;
    BaseEvent<> rewardVideoRewardedEvent;
    RewardedVideoCase currentRewVideoPlacement = RewardedVideoCase::get_hero;
    // Game-time stamps are doubles, like the engine clock, so that exactly 30 s compares as 30.
    double rewVideoLoadingStartTime = 0;
    float lastLoadedVideoLoadDuration = 0;
    int32_t sessionRewVideoViewNum = 0;
    double lastTimeInterstitialShown = 0;
    bool interstitialTimerRunning = false;
    int interstitialTimerTicks = 0;
    // The game time of the timer's next tick.
    double nextInterstitialTickAt = 0;
    std::optional<engine::DateTime> lastTimeRewVideoShown;

    BackendFactory backendFactory;
    WallClock wallClock;

    inline static engine::Ref<AdsController> instance;
};

} // namespace handoff
