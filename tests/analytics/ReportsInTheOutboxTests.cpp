/*
 * These tests send reports through the real controller and check what remains on disk afterwards.
 * `OutboxAfter` opens the services on a temporary directory, adds the controller to a world, runs
 * the given reports, closes everything and then returns the printed listing line by line. Events
 * come first in the listing, and a summary with the event and dropped counts ends it.
 */
#include "analytics/AnalyticsController.h"

#include "ads/RewardedVideoCase.h"
#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/PrintAnalyticsOutbox.h"
#include "support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using handoff::AnalyticsController;
using ::testing::ElementsAre;
using ::testing::EndsWith;

// The game's own services (the durable outbox in a data directory) under the controller: what
// the reports leave on disk, as `handoff --analytics-outbox` lists it. The environment is given
// here, so the machine's own settings are left out.
std::vector<std::string> OutboxAfter(bool facebookConfigured, const std::function<void()>& reports) {
    // Declared outside the inner block, so the directory outlives the services that write to it
    // and is still there for the listing.
    handoff::testing::TempDirectory dataDir;
    const auto environment = [facebookConfigured](const char* name) -> std::optional<std::string> {
        // Every other variable reads as unset, so Facebook is the only service that can be
        // configured here.
        if (facebookConfigured && std::string(name) == "HANDOFF_FACEBOOK_APP_ID") return "test-facebook-app";
        return std::nullopt;
    };
    {
        engine::LogCapture log; // the services' summary and the start-up outcome stay off stderr
        auto services = engine::AnalyticsServices::Open(dataDir.Path(), {}, environment);
        // The services become current before the controller is added. No world step follows, so
        // the controller has to be ready for reports as soon as `AddComponent` returns.
        engine::AnalyticsServices::SetCurrent(services.get());
        engine::World world;
        world.CreateObject("Analytics").AddComponent<AnalyticsController>();
        // Runs while the world and services are alive. At the end of the block they are destroyed
        // in reverse order, the world before the services, and the listing then reads only what
        // was stored.
        reports();
    }
    std::ostringstream listing;
    EXPECT_EQ(engine::PrintAnalyticsOutbox(dataDir.Path(), listing, environment), 0);
    std::vector<std::string> lines;
    std::istringstream in(listing.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportsInTheOutboxTests, ReportsReachTheOutboxWithTheirKindsAndOrder) {
    // The rewarded video event carries the connection state, so it is fixed here; otherwise the
    // expected `connection=false` would depend on the machine's network.
    engine::NetworkReachability::ScopedOverride offline(false);
    const auto lines = OutboxAfter(true, [] {
        AnalyticsController::Instance().OnLevelEnd(12, false);
        AnalyticsController::Instance().OnTryingShowRewVideo(handoff::RewardedVideoCase::get_hero, true);
    });
    // Two reports to two services plus one Facebook activation make the 5 events. The order
    // between services differs by report: Facebook comes first for the level end, AppMetrica for
    // the video. `EndsWith` leaves the start of each event line unchecked.
    EXPECT_THAT(lines, ElementsAre(EndsWith(" facebook app_activation activate_app"),
                                   EndsWith(" facebook event level_finish num=12 result=\"lose\""),
                                   EndsWith(" appmetrica event level_finish num=12 result=\"lose\""),
                                   EndsWith(" appmetrica event video_ads_available ad_type=\"rewarded\" "
                                            "placement=\"get_hero\" result=\"success\" connection=false"),
                                   EndsWith(" facebook event video_ads_available ad_type=\"rewarded\" "
                                            "placement=\"get_hero\" result=\"success\" connection=false"),
                                   "events: 5, dropped: 0"));
}

TEST(ReportsInTheOutboxTests, WithoutAFacebookAppIdOnlyAppMetricaEventsAreKept) {
    // The Facebook start-up fails without an app id, so neither its activation nor its copy of the
    // event is stored, and the summary does not count them as dropped.
    const auto lines = OutboxAfter(false, [] { AnalyticsController::Instance().OnLevelStart(3); });
    EXPECT_THAT(lines, ElementsAre(EndsWith(" appmetrica event level_start num=3"), "events: 1, dropped: 0"));
}

} // namespace

namespace {

// The player's "Share usage data" switch: off empties the outbox and records nothing; on again
// records from that moment only.
TEST(ReportsInTheOutboxTests, SharingOffEmptiesTheOutboxAndRecordsNothingUntilItIsBackOn) {
    engine::NetworkReachability::ScopedOverride offline(false);
    const auto lines = OutboxAfter(true, [] {
        AnalyticsController& analytics = AnalyticsController::Instance();
        analytics.OnLevelStart(1);
        // By now the outbox holds the activation and both copies of level 1's start; switching off
        // removes them all.
        analytics.SetSharingUsageData(false);
        EXPECT_FALSE(analytics.SharesUsageData());
        analytics.OnLevelEnd(1, true);
        analytics.OnTryingShowInterstitial(false);
        // Reports made while sharing was off were discarded, not postponed, so nothing from level
        // 1's end appears later. Switching on adds no new activation either, which leaves just the
        // two copies of level 2's start.
        analytics.SetSharingUsageData(true);
        analytics.OnLevelStart(2);
    });
    EXPECT_THAT(lines, ElementsAre(EndsWith(" facebook event level_start num=2"),
                                   EndsWith(" appmetrica event level_start num=2"), "events: 2, dropped: 0"));
}

} // namespace
