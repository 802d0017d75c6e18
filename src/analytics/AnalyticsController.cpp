/*
 * Turns game and advert happenings into named events for Facebook and AppMetrica. Awake builds
 * both modules and must run before any report. There are two routes: sendEvent walks the module
 * list, which Awake fills with the Facebook module alone, and carries view counters and
 * milestones; level and advert reports call both modules by name with one shared parameter set.
 * Milestones also pass through the preference store, so that each is sent once.
 */
#include "analytics/AnalyticsController.h"

#include "analytics/AppMetricaAnalyticsModule.h"
#include "analytics/FacebookAnalyticsModule.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/Errors.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/services/AnalyticsParameters.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/services/NetworkReachability.h"

#include <utility>

namespace handoff {

ENGINE_REGISTER_COMPONENT(AnalyticsController);

namespace {

// The parameter set of every advert report. The connection is read anew for each set.
AnalyticsEventParams AdParams(std::string_view adType, std::string_view placement, std::string_view result) {
    auto parameters = std::make_shared<engine::AnalyticsParameters>();
    parameters->Set("ad_type", adType);
    parameters->Set("placement", placement);
    parameters->Set("result", result);
    parameters->Set("connection", AnalyticsController::IsOnline());
    return parameters;
}

// For a rewarded video the flag says whether one was loaded, for an interstitial whether the
// back-end showed it.
std::string_view AttemptResult(bool result) {
    return result ? "success" : "not_available";
}

} // namespace

AnalyticsController::AnalyticsController() = default;

AnalyticsController::~AnalyticsController() = default;

void AnalyticsController::Awake() {
    if (instance && instance.Get() != this) throw engine::PlainError();
    // A repeated Awake on the registered object keeps the existing modules instead of building and
    // initialising new ones.
    if (instance.Get() == this) return;
    instance = this;

    analyticsModules.clear();
    facebookModule = std::make_shared<FacebookAnalyticsModule>();
    analyticsModules.push_back(facebookModule);
    for (const auto& module : analyticsModules)
        module->Init();
    // Reached directly for the reports that name it; not in the list, and its client is
    // activated outside the game, so it is not initialised here.
    appMetricaModule = std::make_shared<AppMetricaAnalyticsModule>();
}

void AnalyticsController::SetSharingUsageData(bool share) {
    if (auto* services = engine::AnalyticsServices::Current()) services->SetSharingUsageData(share);
}

bool AnalyticsController::SharesUsageData() const {
    auto* services = engine::AnalyticsServices::Current();
    // With no services present, sharing counts as on.
    return !services || services->SharesUsageData();
}

bool AnalyticsController::IsOnline() {
    return engine::NetworkReachability::IsOnline();
}

void AnalyticsController::sendEvent(const std::string& eventName, AnalyticsEventParams eventParams) {
    for (const auto& module : analyticsModules) {
        // An absent set selects the overload without parameters, so no module is handed a null set
        // from here.
        if (eventParams)
            module->SendEvent(eventName, eventParams);
        else
            module->SendEvent(eventName);
    }
}

// Each view counts twice, once in the total and once under its kind: a banner gives
// "user_adviews_total", then "view_footerbanner". There is no registration check here; the advert
// reports below make it before they call.
void AnalyticsController::OnAdOpening(AdType adType) {
    sendEvent("user_adviews_total");
    switch (adType) {
    case AdType::Banner:
        sendEvent("view_footerbanner");
        break;
    case AdType::Rewarded:
        sendEvent("view_rewarded_video");
        break;
    case AdType::Interstitial:
        sendEvent("view_interstitial");
        break;
    }
}

void AnalyticsController::OnLevelStart(int32_t level) {
    if (!IsRegistered()) return;
    auto parameters = std::make_shared<engine::AnalyticsParameters>();
    parameters->Set("num", level);
    facebookModule->SendEvent("level_start", parameters);
    appMetricaModule->SendEvent("level_start", parameters);
    // Comes after SendEvent, so the level event has already been handed over when the buffer is
    // sent.
    appMetricaModule->SendEventsBuffer();
}

void AnalyticsController::OnLevelEnd(int32_t level, bool win) {
    if (!IsRegistered()) return;
    auto parameters = std::make_shared<engine::AnalyticsParameters>();
    parameters->Set("num", level);
    parameters->Set("result", win ? "win" : "lose");
    facebookModule->SendEvent("level_finish", parameters);
    appMetricaModule->SendEvent("level_finish", parameters);
    appMetricaModule->SendEventsBuffer();
}

void AnalyticsController::OnTryingShowInterstitial(bool result) {
    if (!IsRegistered()) return;
    const AnalyticsEventParams parameters = AdParams("interstitial", "interstitial", AttemptResult(result));
    appMetricaModule->SendEvent("video_ads_available", parameters);
    facebookModule->SendEvent("video_ads_available", parameters);
}

void AnalyticsController::OnTryingShowRewVideo(RewardedVideoCase placement, bool result) {
    if (!IsRegistered()) return;
    const AnalyticsEventParams parameters =
        AdParams("rewarded", RewardedVideoCaseName(placement), AttemptResult(result));
    appMetricaModule->SendEvent("video_ads_available", parameters);
    facebookModule->SendEvent("video_ads_available", parameters);
}

void AnalyticsController::OnRewVideoOpening(RewardedVideoCase placement, int32_t, float) {
    if (!IsRegistered()) return;
    // The counters go out through the module list first, then the detailed event goes to both
    // modules.
    OnAdOpening(AdType::Rewarded);
    const AnalyticsEventParams parameters = AdParams("rewarded", RewardedVideoCaseName(placement), "start");
    appMetricaModule->SendEvent("video_ads_started", parameters);
    facebookModule->SendEvent("video_ads_started", parameters);
}

void AnalyticsController::OnRewVideoRewarded(RewardedVideoCase placement, int32_t) {
    if (!IsRegistered()) return;
    // For get_hero the name is "video_get_hero". It carries no parameters and travels through the
    // module list; the detailed "video_ads_watch" below goes to both modules.
    sendEvent("video_" + std::string(RewardedVideoCaseName(placement)));
    const AnalyticsEventParams parameters = AdParams("rewarded", RewardedVideoCaseName(placement), "watched");
    appMetricaModule->SendEvent("video_ads_watch", parameters);
    facebookModule->SendEvent("video_ads_watch", parameters);
}

void AnalyticsController::OnRewardedVideoClicked() {}

void AnalyticsController::OnInterstitialOpening() {
    if (!IsRegistered()) return;
    // Both sets are built before anything is sent, each reading the connection itself.
    const AnalyticsEventParams started = AdParams("interstitial", "interstitial", "start");
    const AnalyticsEventParams watched = AdParams("interstitial", "interstitial", "watched");
    OnAdOpening(AdType::Interstitial);
    appMetricaModule->SendEvent("video_ads_started", started);
    appMetricaModule->SendEvent("video_ads_watch", watched);
    facebookModule->SendEvent("video_ads_started", started);
    facebookModule->SendEvent("video_ads_watch", watched);
}

void AnalyticsController::OnBannerOpening() {
    if (!IsRegistered()) return;
    OnAdOpening(AdType::Banner);
    // A banner is reported as watched as soon as it opens, with no "video_ads_started" event.
    const AnalyticsEventParams parameters = AdParams("banner", "banner", "watched");
    appMetricaModule->SendEvent("video_ads_watch", parameters);
    facebookModule->SendEvent("video_ads_watch", parameters);
}

void AnalyticsController::OnAppRated(int32_t result) {
    if (!IsRegistered()) return;
    appMetricaModule->OnAppRated(result);
}

// Sends a milestone the first time it is found. With prefix "x_", levels {10, 5, 3} and a count of
// 6, it sends "x_5"; a count of 7 finds "x_5" again and sends nothing, and 11 gives "x_10". The
// total, when asked for, is sent on every call. At most one milestone goes out per call, so a
// count that jumps from 2 to 6 skips "x_3".
void AnalyticsController::handleEventData(const std::string& eventPrefix, int32_t subjCount,
                                          const std::vector<int32_t>& levels, bool sendTotal) {
    if (!IsRegistered()) return;
    if (sendTotal) sendEvent(eventPrefix + "total");
    const int32_t n = getEventPostfix(subjCount, levels);
    // Zero means that no level has been passed, so a level of 0 or less in the list can never
    // become a milestone.
    if (n < 1) return;
    const std::string milestone = eventPrefix + std::to_string(n);
    if (MyPlayerPrefs::WasEventSended(milestone)) return;
    sendEvent(milestone);
    MyPlayerPrefs::OnEventSended(milestone);
}

// Returns the first level in list order that lies strictly below the count, so the order of the
// list matters: for a count of 6, {10, 5, 3} gives 5 but {3, 5, 10} gives 3. A count equal to a
// level does not reach it: 5 with {10, 5, 3} gives 3.
int32_t AnalyticsController::getEventPostfix(int32_t sessionsCount, const std::vector<int32_t>& levels) {
    for (const int32_t level : levels)
        if (level < sessionsCount) return level;
    return 0;
}

} // namespace handoff
