/*
 * Drives the AppMetrica, Facebook and GameAnalytics clients against a RecordingAnalyticsClient and
 * compares the calls it kept, as text and in order. The tests also cover when a client counts as
 * started, and what is logged when it cannot start or refuses an event. Facebook callbacks go
 * through a poster that the tests hold back and drain by hand, which makes the time between a call
 * and its completion visible.
 */
#include "platform/services/AppMetricaClient.h"
#include "platform/services/FacebookClient.h"
#include "platform/services/GameAnalyticsClient.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsSettings.h"
#include "platform/services/RecordingAnalyticsClient.h"

#include <gtest/gtest.h>

#include <deque>

namespace engine {
namespace {

using Call = RecordingAnalyticsClient::Call;

// Holds posted callbacks until the test drains them, like the game's main-thread queue.
struct HeldCallbacks {
    std::deque<std::function<void()>> queue;
    // The poster keeps a pointer to this object, so the holder must stay in place and outlive any
    // use of the poster. The tests declare it before the client for that reason.
    ClientCallbackPoster Poster() {
        return [this](std::function<void()> callback) { queue.push_back(std::move(callback)); };
    }
    void Drain() {
        while (!queue.empty()) {
            // The callback leaves the queue before it runs, so it may post another one. The loop
            // goes on until the queue is empty, so callbacks posted on the way are delivered in
            // the same drain.
            auto callback = std::move(queue.front());
            queue.pop_front();
            callback();
        }
    }
};

AnalyticsSettings FacebookSettings(bool withAppId) {
    AnalyticsSettings settings;
    if (withAppId) settings.facebookAppId = "1234567890";
    return settings;
}

TEST(AnalyticsFacadeTests, AppMetricaRecordsEventsAndFlushesInCallOrder) {
    RecordingAnalyticsClient recording;
    AppMetricaClient appMetrica(recording, AnalyticsSettings{});
    // Without an API key the client is not activated, yet the events and the flush below still
    // reach the recording. This differs from Facebook, which refuses events until it has started.
    EXPECT_FALSE(appMetrica.IsActivated());

    AnalyticsParameters parameters;
    parameters.Set("num", 4).Set("result", "lose");
    appMetrica.ReportEvent("level_finish", parameters);
    // The record holds a copy: later changes by the caller do not reach it.
    parameters.Set("num", 5);
    appMetrica.SendEventsBuffer();
    appMetrica.ReportEvent("rate_us_shown");

    // The flush must stand between the two events, as it was called. Text values are shown in
    // quotes and numbers without, and num is still 4.
    EXPECT_EQ(recording.Describe(), (std::vector<std::string>{
                                        "appmetrica event level_finish num=4 result=\"lose\"",
                                        "appmetrica flush",
                                        "appmetrica event rate_us_shown",
                                    }));
    AnalyticsSettings keyed;
    keyed.appMetricaApiKey = "am";
    EXPECT_TRUE(AppMetricaClient(recording, keyed).IsActivated());
}

// Both start-up paths, with the completion held back as a real library would deliver it later.
TEST(AnalyticsFacadeTests, FacebookStartSucceedsOnlyWithAnAppId) {
    struct Case {
        bool withAppId;
        bool started;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.withAppId ? "app id configured" : "no app id");
        RecordingAnalyticsClient recording;
        HeldCallbacks held;
        LogCapture capture;
        FacebookClient facebook(recording, FacebookSettings(c.withAppId), held.Poster());

        // A count and not a flag, so that a completion delivered twice would fail the test.
        int completions = 0;
        bool initializedInCallback = false;
        facebook.Init([&] {
            ++completions;
            // Read inside the callback, because game code may log events from there: the started
            // state must already be set when the completion runs.
            initializedInCallback = facebook.IsInitialized();
        });
        EXPECT_EQ(completions, 0) << "the completion must come through the poster";
        EXPECT_FALSE(facebook.IsInitialized()) << "not started before the completion is delivered";
        held.Drain();
        // The completion arrives even when the start fails, so a caller waiting for it is not left
        // hanging; IsInitialized tells the two outcomes apart.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(initializedInCallback, c.started);
        EXPECT_EQ(facebook.IsInitialized(), c.started);
        EXPECT_EQ(capture.Contains("Facebook client cannot start"), !c.started);

        facebook.ActivateApp();
        AnalyticsParameters parameters;
        parameters.Set("num", 3);
        // With no value to sum the record has just the parameters; the 1.5 given to the next call
        // shows up as _valueToSum=1.5.
        facebook.LogAppEvent("level_start", std::nullopt, parameters);
        facebook.LogAppEvent("purchase", 1.5);
        if (c.started) {
            EXPECT_EQ(recording.Describe(), (std::vector<std::string>{
                                                "facebook app_activation activate_app",
                                                "facebook event level_start num=3",
                                                "facebook event purchase _valueToSum=1.5",
                                            }));
        } else {
            // Neither the activation nor the events may reach the recording after a failed start,
            // and the log names the event that was dropped.
            EXPECT_TRUE(recording.Calls().empty());
            EXPECT_TRUE(capture.Contains("the event \"level_start\" was not logged"));
        }
    }
}

TEST(AnalyticsFacadeTests, FacebookEventsBeforeTheStartCompletesAreRefused) {
    RecordingAnalyticsClient recording;
    HeldCallbacks held;
    LogCapture capture;
    FacebookClient facebook(recording, FacebookSettings(true), held.Poster());
    // An empty completion is allowed. The start is still pending here, as the poster holds its
    // delivery until Drain.
    facebook.Init({});
    facebook.LogAppEvent("too_early");
    held.Drain();
    facebook.LogAppEvent("in_time");
    // The early event is dropped and not kept for later: once the start completes, just the second
    // one appears.
    EXPECT_EQ(recording.Describe(), (std::vector<std::string>{"facebook event in_time"}));
    EXPECT_TRUE(capture.Contains("too_early"));
}

TEST(AnalyticsFacadeTests, FacebookLoginReportsNoProviderAndGraphRequestIsRecorded) {
    RecordingAnalyticsClient recording;
    HeldCallbacks held;
    LogCapture capture;
    FacebookClient facebook(recording, FacebookSettings(true), held.Poster());
    facebook.Init({});
    held.Drain();

    // Empty until the callback runs, which separates "no answer yet" from an answer that holds an
    // error.
    std::optional<FacebookClient::LoginResult> login;
    facebook.LogInWithReadPermissions({"user_friends"}, [&](const FacebookClient::LoginResult& result) {
        login = result;
        // Made from within the login callback, so it shows that a callback may call back into the
        // client while the queue is being drained.
        facebook.GraphRequest("/me?fields=name,friends", FacebookClient::HttpMethod::Get,
                              [](const FacebookClient::GraphResult&) {});
    });
    EXPECT_FALSE(login.has_value()) << "the result must come through the poster";
    held.Drain();
    ASSERT_TRUE(login.has_value());
    EXPECT_FALSE(login->error.empty());
    // A refused login must grant nothing, although "user_friends" was asked for.
    EXPECT_TRUE(login->grantedPermissions.empty());
    EXPECT_FALSE(facebook.IsLoggedIn());
    EXPECT_TRUE(capture.Contains("Facebook login is not available on this platform"));

    std::optional<FacebookClient::GraphResult> graph;
    facebook.GraphRequest("/me/friends", FacebookClient::HttpMethod::Post,
                          [&](const FacebookClient::GraphResult& result) { graph = result; });
    held.Drain();
    ASSERT_TRUE(graph.has_value());
    EXPECT_FALSE(graph->error.empty());
    EXPECT_TRUE(graph->rawResult.empty());
    // Both requests are recorded although their results are errors, and in call order: the GET
    // from inside the login callback comes first. The login attempt leaves no entry.
    EXPECT_EQ(recording.Describe(), (std::vector<std::string>{
                                        "facebook graph_request /me?fields=name,friends method=\"GET\"",
                                        "facebook graph_request /me/friends method=\"POST\"",
                                    }));
}

TEST(AnalyticsFacadeTests, WithoutAPosterCallbacksRunInsideTheCall) {
    RecordingAnalyticsClient recording;
    // No poster is passed, so the completion has run by the time Init returns and no drain is
    // needed.
    FacebookClient facebook(recording, FacebookSettings(true));
    bool completed = false;
    facebook.Init([&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(facebook.IsInitialized());
}

TEST(AnalyticsFacadeTests, PostedCallbackOutlivingItsClientIsHarmless) {
    RecordingAnalyticsClient recording;
    HeldCallbacks held;
    // Declared outside the block, because the callback writes to it after the client is gone.
    bool completed = false;
    {
        FacebookClient facebook(recording, FacebookSettings(true), held.Poster());
        facebook.Init([&] { completed = true; });
    }
    // The client has been destroyed by now while its completion is still queued. The caller's
    // callback must run all the same, without touching the dead client.
    held.Drain();
    EXPECT_TRUE(completed);
}

TEST(AnalyticsFacadeTests, GameAnalyticsStartsOnlyWithBothKeys) {
    struct Case {
        const char* gameKey;
        const char* secretKey;
        bool started;
    };
    const Case cases[] = {{"gk", "sk", true}, {"gk", "", false}, {"", "sk", false}, {"", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gameKey) + "/" + c.secretKey);
        RecordingAnalyticsClient recording;
        AnalyticsSettings settings;
        settings.gameAnalyticsGameKey = c.gameKey;
        settings.gameAnalyticsSecretKey = c.secretKey;
        LogCapture capture;
        GameAnalyticsClient gameAnalytics(recording, settings);
        // Called twice on purpose: the expected record has one session_start, so a second call on
        // a started client must add nothing.
        gameAnalytics.Initialize();
        gameAnalytics.Initialize();
        EXPECT_EQ(gameAnalytics.IsInitialized(), c.started);
        EXPECT_EQ(recording.Describe(),
                  c.started ? std::vector<std::string>{"gameanalytics app_activation session_start"}
                            : std::vector<std::string>{});
        // One missing key is enough to stop the start, and the log must say so; with both keys
        // present that message must not appear.
        EXPECT_EQ(capture.Contains("GameAnalytics client cannot start"), !c.started);
    }
}

} // namespace
} // namespace engine
