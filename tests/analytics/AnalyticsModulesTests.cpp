#include "analytics/AppMetricaAnalyticsModule.h"
#include "analytics/GAAnalyticsModule.h"

#include "analytics/support/RecordingAnalytics.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/services/AnalyticsParameters.h"
#include "platform/services/GameAnalyticsClient.h"
#include "support/HeadlessWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using handoff::AppMetricaAnalyticsModule;
using handoff::GAAnalyticsModule;
using handoff::testing::RecordingAnalytics;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AppMetricaAnalyticsModuleTests, ForwardsEachCallAtOnce) {
    RecordingAnalytics analytics;
    AppMetricaAnalyticsModule module;
    auto parameters = std::make_shared<engine::AnalyticsParameters>();
    parameters->Set("num", 7).Set("result", "win").Set("connection", false);

    module.Init();
    module.SendEvent("plain");
    module.SendEvent("with", parameters);
    module.SendEvent("null set", nullptr);
    module.SendEventsBuffer();
    module.OnAppRated(2);
    EXPECT_THAT(analytics.Calls(), ElementsAre("appmetrica event plain",
                                               "appmetrica event with num=7 result=\"win\" connection=false",
                                               "appmetrica event null set", "appmetrica flush",
                                               "appmetrica event rate_us rate_result=2"));
}

// The GameAnalytics library starts through the scheduler (two ends of frame) and then the
// dispatcher's next drain, never inside Init; its module forwards no events.
TEST(GAAnalyticsModuleTests, StartsTheLibraryAtTheDrainAfterTheSecondEndOfFrame) {
    RecordingAnalytics analytics({.gameAnalyticsConfigured = true});
    testing_support::HeadlessWorld world;
    world.World().CreateObject("Dispatcher").AddComponent<handoff::MainThreadDispatcher>();
    world.Step();
    GAAnalyticsModule module;
    const engine::GameAnalyticsClient& library = analytics.Services().GameAnalytics();

    module.Init();
    module.SendEvent("ignored");
    module.SendEvent("ignored too", std::make_shared<engine::AnalyticsParameters>());
    EXPECT_FALSE(library.IsInitialized());
    int frames = 0;
    while (!library.IsInitialized() && frames < 10) {
        world.Step();
        ++frames;
    }
    // Called between frames: the next frame's end is the first, the one after it the second;
    // the drain in the third frame's updates starts the library.
    EXPECT_EQ(frames, 3);
    EXPECT_THAT(analytics.Calls(), ElementsAre("gameanalytics app_activation session_start"));
}

} // namespace
