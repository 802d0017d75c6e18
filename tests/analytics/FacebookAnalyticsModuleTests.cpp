/*
 * Each test drives the Facebook module through a `RecordingAnalytics`, whose held callbacks let it
 * stop between `Init` and the end of the library's start-up. Events then show up in one of two
 * places: the module's queue, read with `QueuedCount`, or the recorded calls, read with `Calls`;
 * the captured log tells whether the start-up failed. The recorder has to exist before `Init`,
 * because constructing it is what makes its services current. `DeliverHeldCallbacks` ends the
 * start-up, and `Clear` separates what it recorded from what comes later.
 */
#include "analytics/FacebookAnalyticsModule.h"

#include "analytics/support/RecordingAnalytics.h"
#include "platform/Log.h"
#include "platform/services/AnalyticsParameters.h"
#include "platform/services/FacebookClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using handoff::AnalyticsEventParams;
using handoff::FacebookAnalyticsModule;
using handoff::testing::RecordingAnalytics;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kFailedLine = "Failed to Initialize the Facebook SDK";

// The value is stored as text, so it is recorded in quotes: `Params("k", "v")` reads back as
// `k="v"`.
AnalyticsEventParams Params(std::string_view key, std::string_view value) {
    auto parameters = std::make_shared<engine::AnalyticsParameters>();
    parameters->Set(key, value);
    return parameters;
}

// Events logged before the library's start-up completes: delivered in call order right after
// the activation when the start-up succeeds; kept, undelivered, when it fails.
struct StartUpCase {
    const char* what;
    // Whether the services get an app id, which alone decides how the start-up ends.
    bool configured;
    std::vector<std::string> afterStartUp; // what the service has received once the start-up is over
    // `QueuedCount()` after the callbacks have run. Three events are sent in each case, so it is 0
    // when they were delivered and 3 when they were kept.
    std::size_t stillQueued;
    int failureLines;
};

// In the first row three events give four lines, since the activation goes ahead of them. "third"
// is sent with null parameters and so ends at its name.
const StartUpCase kStartUps[] = {
    {"start-up succeeds",
     true,
     {"facebook app_activation activate_app", "facebook event first", "facebook event second step=\"two\"",
      "facebook event third"},
     0,
     0},
    {"start-up fails", false, {}, 3, 1},
};

TEST(FacebookAnalyticsModuleTests, EventsWaitForTheLibraryStartUp) {
    for (const StartUpCase& c : kStartUps) {
        SCOPED_TRACE(c.what);
        RecordingAnalytics analytics({.facebookConfigured = c.configured, .holdCallbacks = true});
        auto module = std::make_shared<FacebookAnalyticsModule>();
        // Capturing begins before `Init`, so a failure line written at any point of the start-up
        // is counted.
        engine::LogCapture log;

        module->Init();
        module->SendEvent("first");
        module->SendEvent("second", Params("step", "two"));
        module->SendEvent("third", nullptr);
        // The event with null parameters takes a place in the queue like the others.
        EXPECT_EQ(module->QueuedCount(), 3u);
        // Queued, not handed to the library: it would refuse them.
        EXPECT_FALSE(log.Contains("was not logged"));
        EXPECT_THAT(analytics.Calls(), IsEmpty());

        analytics.DeliverHeldCallbacks();
        EXPECT_THAT(analytics.Calls(), ElementsAreArray(c.afterStartUp));
        EXPECT_EQ(module->QueuedCount(), c.stillQueued);
        EXPECT_EQ(log.Count(kFailedLine), c.failureLines);
    }
}

TEST(FacebookAnalyticsModuleTests, AfterAStartUpEventsGoStraightThrough) {
    RecordingAnalytics analytics({.holdCallbacks = true});
    auto module = std::make_shared<FacebookAnalyticsModule>();
    module->Init();
    module->SendEvent("queued");
    analytics.DeliverHeldCallbacks();
    // Drops the activation and the "queued" event, so that the last check sees only what was sent
    // after the start-up.
    analytics.Clear();

    module->SendEvent("later", Params("k", "v"));
    EXPECT_EQ(module->QueuedCount(), 0u);
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook event later k=\"v\""));
}

// After a failed start-up nothing can deliver an event, so later ones are not kept: a long
// run without the library must not grow the queue. Those queued before the failure stay.
TEST(FacebookAnalyticsModuleTests, AfterAFailedStartUpLaterEventsAreNeitherSentNorKept) {
    // Holding the callback leaves the outcome open while the first event is sent, so that event is
    // queued; the thousand later ones meet a failure already known.
    RecordingAnalytics analytics({.facebookConfigured = false, .holdCallbacks = true});
    auto module = std::make_shared<FacebookAnalyticsModule>();
    engine::LogCapture log;
    module->Init();
    module->SendEvent("before the failure");
    analytics.DeliverHeldCallbacks();
    EXPECT_EQ(log.Count(kFailedLine), 1);
    EXPECT_EQ(module->QueuedCount(), 1u);

    for (int i = 0; i < 1000; ++i)
        module->SendEvent("after", Params("n", std::to_string(i)));
    // Had the later events been kept, this would be 1001.
    EXPECT_EQ(module->QueuedCount(), 1u);
    EXPECT_THAT(analytics.Calls(), IsEmpty());
    // Nothing retries the start-up.
    EXPECT_EQ(log.Count(kFailedLine), 1);
}

TEST(FacebookAnalyticsModuleTests, ANewStartUpAfterAFailureQueuesAgain) {
    // Callbacks are not held here, so the failure is already reported when `Init` returns and
    // "dropped" never enters the queue.
    RecordingAnalytics analytics({.facebookConfigured = false});
    auto module = std::make_shared<FacebookAnalyticsModule>();
    engine::LogCapture log;
    module->Init();
    ASSERT_EQ(log.Count(kFailedLine), 1);
    module->SendEvent("dropped");
    EXPECT_EQ(module->QueuedCount(), 0u);

    // The second recorder replaces the first as the current services, so the next `Init` on the
    // same module finds an app id. It is also destroyed first and clears the current pointer; the
    // first one's destructor then finds that it is not current and leaves the pointer alone.
    RecordingAnalytics configured({.holdCallbacks = true});
    module->Init();
    module->SendEvent("kept");
    EXPECT_EQ(module->QueuedCount(), 1u);
    configured.DeliverHeldCallbacks();
    // The event sent between the two start-ups is absent: a later success does not bring it back.
    EXPECT_THAT(configured.Calls(), ElementsAre("facebook app_activation activate_app", "facebook event kept"));
    EXPECT_EQ(module->QueuedCount(), 0u);
}

TEST(FacebookAnalyticsModuleTests, InitOnAStartedLibraryReportsAnActivationWithoutStartingItAgain) {
    RecordingAnalytics analytics({.holdCallbacks = true});
    auto first = std::make_shared<FacebookAnalyticsModule>();
    first->Init();
    analytics.DeliverHeldCallbacks();
    ASSERT_TRUE(analytics.Services().Facebook().IsInitialized());
    analytics.Clear();

    // The started state belongs to the services' client and not to a module, so a fresh module
    // finds the library running.
    auto second = std::make_shared<FacebookAnalyticsModule>();
    second->Init();
    // A new start-up would have posted its completion callback.
    EXPECT_EQ(analytics.HeldCount(), 0u);
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook app_activation activate_app"));
    second->SendEvent("now");
    EXPECT_THAT(analytics.Calls(), ElementsAre("facebook app_activation activate_app", "facebook event now"));
}

TEST(FacebookAnalyticsModuleTests, AStartUpThatCompletesAfterTheModuleIsGoneDoesNothing) {
    RecordingAnalytics analytics({.holdCallbacks = true});
    auto module = std::make_shared<FacebookAnalyticsModule>();
    module->Init();
    module->SendEvent("lost");
    // The module goes while its completion callback is still held, so the callback runs with no
    // module to activate or to empty a queue for.
    module.reset();

    analytics.DeliverHeldCallbacks();
    // The library itself still finishes starting; only the module's activation and its queued
    // event are missing.
    EXPECT_TRUE(analytics.Services().Facebook().IsInitialized());
    EXPECT_THAT(analytics.Calls(), IsEmpty());
}

TEST(FacebookAnalyticsModuleTests, WithoutAnalyticsServicesTheStartUpFailsQuietly) {
    // This case depends on no services being current, so a set left behind by another test has to
    // stop it here.
    ASSERT_EQ(engine::AnalyticsServices::Current(), nullptr);
    auto module = std::make_shared<FacebookAnalyticsModule>();
    engine::LogCapture log;
    module->Init();
    module->SendEvent("never deliverable");
    module->LoginToFaceBook();
    // One line for the whole sequence: neither the event nor the login adds another.
    EXPECT_EQ(log.Count(kFailedLine), 1);
    EXPECT_EQ(module->QueuedCount(), 0u);
}

TEST(FacebookAnalyticsModuleTests, LoginAsksForFriendsAndThenMakesTheGraphRequest) {
    RecordingAnalytics analytics;
    auto module = std::make_shared<FacebookAnalyticsModule>();
    module->Init();
    // Callbacks run inside `Init` here, so the activation is already recorded and has to be
    // removed before the login is checked.
    analytics.Clear();
    engine::LogCapture log;

    module->LoginToFaceBook();
    // Desktop has no login provider; the graph request follows the failed login all the same.
    EXPECT_TRUE(log.Contains("no login provider"));
    EXPECT_THAT(analytics.Calls(),
                ElementsAre("facebook graph_request /me?fields=name,friends method=\"GET\""));
}

} // namespace
