/*
 * Paces the game's adverts and passes what happens to them on to listeners, analytics and saved
 * counters. Start builds the back-end and hands it hooks; requests go down through
 * TryShowInterstitial and TryShowRewardedVideo, and results come back through the hooks. Two
 * clocks are in use: game time for the interstitial gap, the timer ticks and load durations, and
 * wall-clock time for the pause after a rewarded video. Until Start has run there is no back-end,
 * and show requests are refused. Update drives the optional timer, which ends in the same
 * TryShowInterstitial that other callers use.
 */
#include "ads/AdsController.h"

#include "ads/DummyAdController.h"
#include "analytics/AnalyticsController.h"
#include "foundation/Utils.h"
#include "persistence/AdType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/TimeSpan.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace handoff {

ENGINE_REGISTER_COMPONENT(AdsController);

namespace {

constexpr const char* kTag = "MYLOG1884921 ";

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// Fixed at three decimals: 12.3456 becomes "12.346".
std::string Seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::unique_ptr<IAdController> MakeDummyBackend(RewardedVideoEventsContainer events,
                                                std::optional<AdsController::OpeningCallbacks> openings) {
    if (!openings) return std::make_unique<DummyAdController>(std::move(events));
    return std::make_unique<DummyAdController>(std::move(events), std::move(openings->onInterstitialOpening),
                                               std::move(openings->onBannerOpening));
}

} // namespace

AdsController::AdsController() : backendFactory(MakeDummyBackend), wallClock(engine::DateTime::Now) {}

AdsController::~AdsController() = default;

double AdsController::Now() {
    return engine::Time::GameTime();
}

void AdsController::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("bannerBackground", bannerBackground);
}

void AdsController::Awake() {
    // The throw comes before the assignment, so a refused second controller leaves the first one
    // registered.
    if (instance && instance.Get() != this) throw engine::PlainError();
    instance = this;
}

void AdsController::Start() {
    // Hidden before the back-end is built, so that a banner opening during its construction can
    // still switch the backdrop on.
    if (bannerBackground) bannerBackground->SetActive(false);
    adsDisabled = MyPlayerPrefs::IsAdsDisabled();
    engine::Log::Info(std::string("adsDisabled = ") + TrueFalse(adsDisabled));

    RewardedVideoEventsContainer events = MakeRewardedVideoHooks();
    std::optional<OpeningCallbacks> openings;
    // The missing callbacks tell the factory that adverts are off. A purchase later in the session
    // sets the flag in OnDisableAdsPurchased, but the back-end keeps the form it was built in.
    if (!adsDisabled) {
        engine::Ref<AdsController> self(this);
        openings = OpeningCallbacks{[self] {
                                        if (AdsController* ads = self.Get()) ads->OnInterstitialOpening();
                                    },
                                    [self] {
                                        if (AdsController* ads = self.Get()) ads->OnBannerOpening();
                                    }};
    }
    adController = backendFactory(std::move(events), std::move(openings));
    // The back-end starts loading its first video as it is made: the first load counts from here.
    rewVideoLoadingStartTime = Now();
}

void AdsController::OnDestroy() {
    interstitialTimerRunning = false;
}

void AdsController::Update() {
    if (!interstitialTimerRunning) return;
    // Game time: the count stands still while the game is paused or the settings are open.
    const double now = Now();
    if (now < nextInterstitialTickAt) return;
    // Counted from this frame, not from the due time: a tick due at 10.0 and reached at 10.4 puts
    // the next at 11.4. A frame lasting 3 s therefore gives one tick, not three.
    nextInterstitialTickAt = now + 1.0;
    OnInterstitialTimerTick();
}

RewardedVideoEventsContainer AdsController::MakeRewardedVideoHooks() {
    // The hooks hold the controller weakly: a back-end that calls after the controller is gone
    // reaches nothing.
    engine::Ref<AdsController> self(this);
    auto hook = [self](void (AdsController::*handler)()) {
        return [self, handler] {
            if (AdsController* ads = self.Get()) (ads->*handler)();
        };
    };
    // All five arguments have the same type, so a swapped pair would still compile. Their order
    // must follow the RewardedVideoEventsContainer constructor.
    return RewardedVideoEventsContainer(hook(&AdsController::OnAdLoaded),
                                        hook(&AdsController::OnAdFailedToLoad),
                                        hook(&AdsController::OnAdRewarded), hook(&AdsController::OnAdOpening),
                                        hook(&AdsController::OnAdClicked));
}

EventSubscription AdsController::AddRewardVideoLoadedListener(Action action) {
    return rewardVideoLoadedEvent.Subscribe(std::move(action));
}

EventSubscription AdsController::AddRewardVideoOpeningListener(Action action) {
    return rewardVideoOpeningEvent.Subscribe(std::move(action));
}

EventSubscription AdsController::AddRewardVideoFailedToLoadListener(Action action) {
    return rewardVideoFailedToLoadEvent.Subscribe(std::move(action));
}

EventSubscription AdsController::AddRewardVideoRewardedListener(Action action) {
    return rewardVideoRewardedEvent.Subscribe(std::move(action));
}

void AdsController::OnAdLoaded() {
    rewardVideoLoadedEvent.Publish();
    // Measured from the back-end's creation or the latest reload check: a check at 40.0 and a load
    // at 42.5 give 2.5.
    lastLoadedVideoLoadDuration = static_cast<float>(std::max(0.0, Now() - rewVideoLoadingStartTime));
}

void AdsController::OnAdFailedToLoad() {
    // The handle is not kept: every failure gets its own check, and none can be cancelled.
    engine::Ref<AdsController> self(this);
    Initializer::InvokeAfterTime(
        [self] {
            if (AdsController* ads = self.Get()) ads->ReloadCheck();
        },
        kReloadCheckDelaySeconds);
}

void AdsController::ReloadCheck() {
    // The back-end may have obtained a video in the half second since the failure; then nothing is
    // requested and listeners hear of no failure. Otherwise the request goes out before the
    // publication, so a listener that asks for availability sees the state after it.
    if (!adController->IsRewardVideoLoaded()) {
        adController->RequestRewardBasedVideo();
        rewardVideoFailedToLoadEvent.Publish();
    }
    rewVideoLoadingStartTime = Now();
}

void AdsController::OnAdRewarded() {
    rewardVideoRewardedEvent.Publish();
    AnalyticsController::Instance().OnRewVideoRewarded(currentRewVideoPlacement, sessionRewVideoViewNum);
    // Starts the 90 s in which timer ticks are not counted. A click on the video restarts it in
    // OnAdClicked.
    lastTimeRewVideoShown = wallClock();
}

void AdsController::OnAdOpening() {
    rewardVideoOpeningEvent.Publish();
    AnalyticsController::Instance().OnRewVideoOpening(currentRewVideoPlacement, sessionRewVideoViewNum,
                                                      lastLoadedVideoLoadDuration);
}

void AdsController::OnAdClicked() {
    AnalyticsController::Instance().OnRewardedVideoClicked();
    lastTimeRewVideoShown = wallClock();
}

void AdsController::OnInterstitialOpening() {
    MyPlayerPrefs::SetAdViews(AdType::Interstitial, MyPlayerPrefs::GetAdViews(AdType::Interstitial) + 1);
    AnalyticsController::Instance().OnInterstitialOpening();
}

void AdsController::OnBannerOpening() {
    MyPlayerPrefs::SetAdViews(AdType::Banner, MyPlayerPrefs::GetAdViews(AdType::Banner) + 1);
    AnalyticsController::Instance().OnBannerOpening();
    if (bannerBackground) bannerBackground->SetActive(true);
}

bool AdsController::TryShowInterstitial() {
    // The stamp starts at 0, so the first 30 s of game time refuse interstitials as well: 29.9 is
    // too early, exactly 30 passes.
    const double sinceLast = Now() - lastTimeInterstitialShown;
    engine::Log::Write(std::string(kTag) + "AdsContr TryShowInterstitial");
    engine::Log::Write(std::string(kTag) +
                       "AdsContr seconds since the last interstitial = " + Seconds(sinceLast));
    if (adsDisabled) return false;
    if (sinceLast < kInterstitialMinGapSeconds) return false;
    // Before start-up there is nobody to ask.
    if (!adController) return false;

    const bool shown = adController->TryShowInterstitial();
    engine::Log::Write(std::string(kTag) + "adController.TryShowInterstitial() result = " + TrueFalse(shown));
    AnalyticsController::Instance().OnTryingShowInterstitial(shown);
    if (!shown) return false;
    // Stamped only on success. A back-end with nothing to show does not restart the gap, so the
    // timer's retry two ticks later is not blocked by it.
    lastTimeInterstitialShown = Now();
    return true;
}

void AdsController::TryShowRewardedVideo(Action onAdRewarded, RewardedVideoCase placement) {
    const bool loaded = IsRewardVideoLoaded();
    AnalyticsController::Instance().OnTryingShowRewVideo(placement, loaded);
    if (!loaded) return;

    // Set before the back-end is called, because it may raise the opening and rewarded hooks
    // inside that call, and both report this placement and view number.
    currentRewVideoPlacement = placement;
    ++sessionRewVideoViewNum;
    engine::Ref<AdsController> self(this);
    // The reward may run before this call returns, as it does with DummyAdController, so callers
    // must be ready for it at once.
    adController->TryShowRewVideo([self, onAdRewarded = std::move(onAdRewarded)] {
        // A paid reward restarts the interstitial gap too. The caller's reward is granted even
        // if the controller has gone meanwhile.
        if (AdsController* ads = self.Get()) ads->lastTimeInterstitialShown = Now();
        Utils::SafeInvoke(onAdRewarded);
    });
}

bool AdsController::IsRewardVideoLoaded() const {
    return adController && adController->IsRewardVideoLoaded();
}

void AdsController::OnNewSessionStarted() {
    sessionRewVideoViewNum = 0;
}

void AdsController::OnDisableAdsPurchased() {
    // Checked before anything changes, so a call that throws leaves the flag, the store and the
    // backdrop as they were.
    if (!adController) throw engine::PlainError();
    adsDisabled = true;
    adController->DeleteBanner();
    MyPlayerPrefs::SetAdsDisabled();
    if (bannerBackground) bannerBackground->SetActive(false);
}

// With no reward or click yet there is no pause. The comparison is strict: at exactly 90 s ticks
// count again.
bool AdsController::IsInterstitialTimerPaused() const {
    if (!lastTimeRewVideoShown) return false;
    // A clock set back before the stamp gives a negative span, which also counts as paused.
    return wallClock() - *lastTimeRewVideoShown <
           engine::TimeSpan::FromSeconds(kTimerPauseAfterRewardSeconds);
}

void AdsController::StartInterstitialShowingTimer() {
    if (interstitialTimerRunning) return;
    interstitialTimerRunning = true;
    interstitialTimerTicks = 0;
    nextInterstitialTickAt = Now() + 1.0;
}

void AdsController::OnInterstitialTimerTick() {
    // After each try the count is 0 or 118, so between ticks it stays below 120. A paused tick
    // adds nothing and thus never reaches the try below.
    if (!IsInterstitialTimerPaused()) ++interstitialTimerTicks;
    if (interstitialTimerTicks < kInterstitialTimerTicks) return;
    // A refusal for any reason, the 30 s gap and switched-off adverts included, takes 120 back to
    // 118, which makes the next try two counted ticks away.
    if (TryShowInterstitial())
        interstitialTimerTicks = 0;
    else
        interstitialTimerTicks -= kInterstitialTimerRetryTicks;
}

} // namespace handoff
