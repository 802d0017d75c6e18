#include "analytics/AnalyticsController.h"

#include "ads/RewardedVideoCase.h"
#include "analytics/support/RecordingAnalytics.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/services/NetworkReachability.h"
#include "support/HeadlessWorld.h"
#include "support/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using handoff::AnalyticsController;
using handoff::RewardedVideoCase;
using handoff::testing::RecordingAnalytics;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A controller registered in a headless world, over recording services whose Facebook client
// starts at once, with a store bound for the milestone markers.
class AnalyticsControllerTests : public handoff::testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Boot();
    }
    void TearDown() override {
        world.reset();
        StoreFixture::TearDown();
    }

    void Boot() {
        world = std::make_unique<testing_support::HeadlessWorld>();
        controller = &world->World().CreateObject("Analytics").AddComponent<AnalyticsController>();
    }
    // The game closed and started again: a new world and controller over the same store file.
    void Restart() {
        world.reset();
        Reopen();
        Boot();
    }

    RecordingAnalytics analytics;
    std::unique_ptr<testing_support::HeadlessWorld> world;
    AnalyticsController* controller = nullptr;
};

TEST_F(AnalyticsControllerTests, RegistersWhenCreatedAndStartsTheFacebookLibrary) {
    EXPECT_EQ(&AnalyticsController::Instance(), controller);
    // The Facebook module's Init ran at registration: its library started and the activation
    // was reported. Nothing else was sent.
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook app_activation activate_app"));
}

TEST_F(AnalyticsControllerTests, ASecondControllerRaisesAndTheFirstKeepsReporting) {
    analytics.Clear();
    engine::LogCapture log;
    auto& second = world->World().CreateObject("Analytics2").AddComponent<AnalyticsController>();

    EXPECT_TRUE(log.Contains("Exception in Awake of AnalyticsController on 'Analytics2': Exception of type "
                             "'PlainError' was thrown."));
    EXPECT_EQ(&AnalyticsController::Instance(), controller);
    // The unregistered one built no modules and started nothing; its reports go nowhere.
    second.OnLevelStart(3);
    EXPECT_THAT(analytics.Calls(), IsEmpty());

    AnalyticsController::Instance().OnLevelStart(3);
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook event level_start num=3",
                                               "appmetrica event level_start num=3", "appmetrica flush"));
}

TEST_F(AnalyticsControllerTests, TheNextControllerRegistersOnceTheFirstIsGone) {
    world.reset();
    EXPECT_FALSE(AnalyticsController::RegisteredInstance());
    EXPECT_THROW(AnalyticsController::Instance(), engine::MissingReferenceError);
    Boot();
    EXPECT_EQ(&AnalyticsController::Instance(), controller);
}

// Every report of the catalogue: the events, their parameters in key order and with their kinds
// (texts quoted, integers and booleans bare), the services, and the order of the sends. "%c"
// stands for the connection state, which each case is run with both ways.
struct CatalogueCase {
    const char* report;
    std::function<void(AnalyticsController&)> call;
    std::vector<std::string> expected;
};

const CatalogueCase kCatalogue[] = {
    // Level events: Facebook first, then AppMetrica, then the flush; no connection parameter.
    {"OnLevelStart(4)",
     [](AnalyticsController& c) { c.OnLevelStart(4); },
     {"facebook event level_start num=4", "appmetrica event level_start num=4", "appmetrica flush"}},
    {"OnLevelEnd(4, lose)",
     [](AnalyticsController& c) { c.OnLevelEnd(4, false); },
     {"facebook event level_finish num=4 result=\"lose\"",
      "appmetrica event level_finish num=4 result=\"lose\"", "appmetrica flush"}},
    // Level numbers go out as received, past the ten templates too.
    {"OnLevelEnd(27, win)",
     [](AnalyticsController& c) { c.OnLevelEnd(27, true); },
     {"facebook event level_finish num=27 result=\"win\"",
      "appmetrica event level_finish num=27 result=\"win\"", "appmetrica flush"}},
    // Advert attempts: AppMetrica first, then Facebook, the same parameter set.
    {"OnTryingShowInterstitial(true)",
     [](AnalyticsController& c) { c.OnTryingShowInterstitial(true); },
     {"appmetrica event video_ads_available ad_type=\"interstitial\" placement=\"interstitial\" "
      "result=\"success\" "
      "connection=%c",
      "facebook event video_ads_available ad_type=\"interstitial\" placement=\"interstitial\" "
      "result=\"success\" "
      "connection=%c"}},
    {"OnTryingShowInterstitial(false)",
     [](AnalyticsController& c) { c.OnTryingShowInterstitial(false); },
     {"appmetrica event video_ads_available ad_type=\"interstitial\" placement=\"interstitial\" "
      "result=\"not_available\" connection=%c",
      "facebook event video_ads_available ad_type=\"interstitial\" placement=\"interstitial\" "
      "result=\"not_available\" connection=%c"}},
    {"OnTryingShowRewVideo(free_gems, true)",
     [](AnalyticsController& c) { c.OnTryingShowRewVideo(RewardedVideoCase::free_gems, true); },
     {"appmetrica event video_ads_available ad_type=\"rewarded\" placement=\"free_gems\" result=\"success\" "
      "connection=%c",
      "facebook event video_ads_available ad_type=\"rewarded\" placement=\"free_gems\" result=\"success\" "
      "connection=%c"}},
    {"OnTryingShowRewVideo(get_hero, false)",
     [](AnalyticsController& c) { c.OnTryingShowRewVideo(RewardedVideoCase::get_hero, false); },
     {"appmetrica event video_ads_available ad_type=\"rewarded\" placement=\"get_hero\" "
      "result=\"not_available\" connection=%c",
      "facebook event video_ads_available ad_type=\"rewarded\" placement=\"get_hero\" "
      "result=\"not_available\" connection=%c"}},
    // Openings: the two plain view events to the list (Facebook), then the started event.
    {"OnRewVideoOpening(extra_reward)",
     [](AnalyticsController& c) { c.OnRewVideoOpening(RewardedVideoCase::extra_reward, 3, 1.5f); },
     {"facebook event user_adviews_total", "facebook event view_rewarded_video",
      "appmetrica event video_ads_started ad_type=\"rewarded\" placement=\"extra_reward\" result=\"start\" "
      "connection=%c",
      "facebook event video_ads_started ad_type=\"rewarded\" placement=\"extra_reward\" result=\"start\" "
      "connection=%c"}},
    // The per-placement event reaches Facebook before either service gets the watched event.
    {"OnRewVideoRewarded(get_hero)",
     [](AnalyticsController& c) { c.OnRewVideoRewarded(RewardedVideoCase::get_hero, 1); },
     {"facebook event video_get_hero",
      "appmetrica event video_ads_watch ad_type=\"rewarded\" placement=\"get_hero\" result=\"watched\" "
      "connection=%c",
      "facebook event video_ads_watch ad_type=\"rewarded\" placement=\"get_hero\" result=\"watched\" "
      "connection=%c"}},
    {"OnRewVideoRewarded(free_interior)",
     [](AnalyticsController& c) { c.OnRewVideoRewarded(RewardedVideoCase::free_interior, 4); },
     {"facebook event video_free_interior",
      "appmetrica event video_ads_watch ad_type=\"rewarded\" placement=\"free_interior\" result=\"watched\" "
      "connection=%c",
      "facebook event video_ads_watch ad_type=\"rewarded\" placement=\"free_interior\" result=\"watched\" "
      "connection=%c"}},
    // Exactly four sends.
    {"OnBannerOpening()",
     [](AnalyticsController& c) { c.OnBannerOpening(); },
     {"facebook event user_adviews_total", "facebook event view_footerbanner",
      "appmetrica event video_ads_watch ad_type=\"banner\" placement=\"banner\" result=\"watched\" "
      "connection=%c",
      "facebook event video_ads_watch ad_type=\"banner\" placement=\"banner\" result=\"watched\" "
      "connection=%c"}},
    // Exactly six: both AppMetrica events before both Facebook ones.
    {"OnInterstitialOpening()",
     [](AnalyticsController& c) { c.OnInterstitialOpening(); },
     {"facebook event user_adviews_total", "facebook event view_interstitial",
      "appmetrica event video_ads_started ad_type=\"interstitial\" placement=\"interstitial\" "
      "result=\"start\" "
      "connection=%c",
      "appmetrica event video_ads_watch ad_type=\"interstitial\" placement=\"interstitial\" "
      "result=\"watched\" "
      "connection=%c",
      "facebook event video_ads_started ad_type=\"interstitial\" placement=\"interstitial\" result=\"start\" "
      "connection=%c",
      "facebook event video_ads_watch ad_type=\"interstitial\" placement=\"interstitial\" result=\"watched\" "
      "connection=%c"}},
    // AppMetrica only, an integer parameter, no flush.
    {"OnAppRated(2)",
     [](AnalyticsController& c) { c.OnAppRated(2); },
     {"appmetrica event rate_us rate_result=2"}},
    // A click reports nothing.
    {"OnRewardedVideoClicked()", [](AnalyticsController& c) { c.OnRewardedVideoClicked(); }, {}},
};

std::vector<std::string> WithConnection(const std::vector<std::string>& lines, bool online) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        if (const auto at = line.find("%c"); at != std::string::npos)
            line.replace(at, 2, online ? "true" : "false");
        out.push_back(std::move(line));
    }
    return out;
}

TEST_F(AnalyticsControllerTests, EveryReportSendsItsEventsInOrderToItsServices) {
    for (const bool online : {true, false}) {
        engine::NetworkReachability::ScopedOverride connection(online);
        for (const CatalogueCase& c : kCatalogue) {
            SCOPED_TRACE(std::string(c.report) + (online ? " online" : " offline"));
            analytics.Clear();
            c.call(AnalyticsController::Instance());
            EXPECT_THAT(analytics.Calls(), ElementsAreArray(WithConnection(c.expected, online)));
        }
    }
}

TEST_F(AnalyticsControllerTests, ReportsGoOutWithTheRealConnectionStateWhenNothingOverridesIt) {
    const bool online = engine::NetworkReachability::QuerySystem();
    analytics.Clear();
    controller->OnTryingShowInterstitial(true);
    const auto records = analytics.Recording().Records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        const engine::AnalyticsValue* connection = record.parameters.Find("connection");
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(*connection, engine::AnalyticsValue(online));
    }
}

// Milestones: the total each time it is asked for, the largest milestone strictly below the
// count once per installation. Events are named by what follows the prefix; each case has a
// prefix of its own, so the markers of one case do not reach into the next.
struct MilestoneCase {
    const char* what;
    int count;
    std::vector<int> levels;
    bool sendTotal;
    std::vector<std::string> first;  // sent by the first call
    std::vector<std::string> second; // sent by the same call again
};

const MilestoneCase kMilestones[] = {
    {"count 7 finds 5", 7, {10, 5, 3}, true, {"total", "5"}, {"total"}},
    {"5 is not strictly below 5", 5, {10, 5, 3}, true, {"total", "3"}, {"total"}},
    {"no milestone below 3", 3, {10, 5, 3}, true, {"total"}, {"total"}},
    {"without the total", 11, {10, 5, 3}, false, {"10"}, {}},
    {"the first match in list order wins", 20, {5, 10}, false, {"5"}, {}},
    {"no milestones at all", 9, {}, true, {"total"}, {"total"}},
    {"milestones below 1 are never sent", 5, {0, -2}, false, {}, {}},
};

std::vector<std::string> FacebookEvents(const std::string& prefix, const std::vector<std::string>& suffixes) {
    std::vector<std::string> lines;
    for (const auto& suffix : suffixes)
        lines.push_back("facebook event " + prefix + suffix);
    return lines;
}

TEST_F(AnalyticsControllerTests, MilestonesAreSentOncePerInstallation) {
    int index = 0;
    for (const MilestoneCase& c : kMilestones) {
        SCOPED_TRACE(c.what);
        const std::string prefix = "plays" + std::to_string(index++) + "_";
        analytics.Clear();
        controller->handleEventData(prefix, c.count, c.levels, c.sendTotal);
        EXPECT_THAT(analytics.Calls(), ElementsAreArray(FacebookEvents(prefix, c.first)));
        analytics.Clear();
        controller->handleEventData(prefix, c.count, c.levels, c.sendTotal);
        EXPECT_THAT(analytics.Calls(), ElementsAreArray(FacebookEvents(prefix, c.second)));
    }
}

TEST_F(AnalyticsControllerTests, MilestoneMarkersSurviveARestart) {
    const std::vector<int> milestones{10, 5, 3};
    controller->handleEventData("levels_", 7, milestones, true);
    EXPECT_TRUE(handoff::MyPlayerPrefs::WasEventSended(std::string_view("levels_5")));

    Restart();
    analytics.Clear();
    controller->handleEventData("levels_", 7, milestones, true);
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook event levels_total"));
    // Another milestone of the same prefix is still new, and other prefixes are kept apart.
    controller->handleEventData("levels_", 12, milestones, false);
    controller->handleEventData("coins_", 7, milestones, false);
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook event levels_total", "facebook event levels_10",
                                               "facebook event coins_5"));

    Restart();
    analytics.Clear();
    controller->handleEventData("levels_", 12, milestones, false);
    controller->handleEventData("coins_", 7, milestones, false);
    EXPECT_THAT(analytics.Calls(), IsEmpty());
}

} // namespace
