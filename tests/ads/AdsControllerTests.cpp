/*
 * Tests the adverts controller on a simulated game clock: start-up, the 30-second gap between
 * interstitials, rewarded videos, failed loads, banners, the no-ads purchase and the timer that
 * tries interstitials by itself. Requests go from the controller to a back-end, either one that
 * the test scripts and that records its calls, or the dummy selected with StartAds(false), and
 * results are read from the analytics calls, the log and the controller's getters. The rig's
 * world, back-end, analytics and stored preferences are shared within a test, so table tests begin
 * each case with FreshInstall. The ads-disabled marker must be set before StartAds, because it is
 * read at start-up.
 */
#include "ads/AdsController.h"

#include "ads/support/AdsRig.h"
#include "persistence/AdType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/core/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using handoff::AdsController;
using handoff::AdType;
using handoff::MyPlayerPrefs;
using handoff::RewardedVideoCase;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Logged on every request, refused or not, so the timer tests count this line to find the ticks on
// which a try was made.
constexpr const char* kAttemptLine = "MYLOG1884921 AdsContr TryShowInterstitial";

// Gives the event text without the name of the analytics service; Both puts that in front.
std::string Available(const char* adType, const char* placement, const char* result) {
    return std::string("event video_ads_available ad_type=\"") + adType + "\" placement=\"" + placement +
           "\" result=\"" + result + "\"";
}

class AdsControllerTests : public handoff::testing::AdsRig {
protected:
    // The analytics calls, with the connection parameter cut off (its value is the machine's).
    std::vector<std::string> AnalyticsCalls() const {
        std::vector<std::string> calls;
        for (std::string line : analytics.Calls()) {
            // Everything from the parameter to the end of the line is dropped, which relies on it
            // being the last one. Lines without it stay whole.
            if (const auto at = line.find(" connection="); at != std::string::npos) line.erase(at);
            calls.push_back(std::move(line));
        }
        return calls;
    }
    // For events sent to both services, in the fixed order in which the controller calls them.
    std::vector<std::string> Both(const std::string& event) const {
        return {"appmetrica " + event, "facebook " + event};
    }
};

TEST_F(AdsControllerTests, RegistersWhenCreatedAndASecondOneRaises) {
    AdsController& first = CreateAds();
    EXPECT_EQ(&AdsController::Instance(), &first);

    engine::LogCapture log;
    // The exception does not leave AddComponent: the engine catches it around Awake and logs it,
    // which is why the test looks in the log instead of expecting a throw.
    world->CreateObject("Ads2").AddComponent<AdsController>();
    EXPECT_TRUE(
        log.Contains("Exception in Awake of AdsController on 'Ads2': Exception of type 'PlainError' was "
                     "thrown."));
    // The failed second controller must not have taken the place of the registered one.
    EXPECT_EQ(&AdsController::Instance(), &first);
}

TEST_F(AdsControllerTests, BeforeStartUpNoVideoIsLoadedButListenersCanSubscribe) {
    AdsController& controller = CreateAds();
    int loaded = 0;
    controller.AddRewardVideoLoadedListener([&] { ++loaded; });
    EXPECT_FALSE(controller.IsRewardVideoLoaded());
    // Unlike subscribing or asking for a video, a purchase cannot be handled before start-up, and
    // the call raises.
    EXPECT_THROW(controller.OnDisableAdsPurchased(), engine::PlainError);

    // Asked before start-up, a rewarded video is reported as not available and pays nothing.
    bool rewarded = false;
    controller.TryShowRewardedVideo([&] { rewarded = true; }, RewardedVideoCase::get_hero);
    EXPECT_FALSE(rewarded);
    EXPECT_THAT(AnalyticsCalls(), ElementsAreArray(Both(Available("rewarded", "get_hero", "not_available"))));

    // A step of zero length lets start-up run without moving the game clock.
    world->Step(0.0);
    EXPECT_TRUE(controller.IsRewardVideoLoaded());
    // The listener was added before the back-end was connected, and must still hear it.
    backend->RaiseLoaded();
    EXPECT_EQ(loaded, 1);
}

// Start-up with the network-less back-end, with and without the ads-disabled marker.
struct StartUpCase {
    // Whether the stored marker is set before start-up.
    bool adsDisabled;
    std::vector<std::string> log;
};

// With adverts on, the dummy logs the rewarded-only constructor and then the full one, so two
// lines are expected; with adverts off the second is missing.
const StartUpCase kStartUps[] = {
    {false,
     {"KEY_AdsDisabled = False", "adsDisabled = False", "DummyAdController RewardVideo only ctor",
      "DummyAdController full ctor"}},
    // Adverts off: the rewarded-only back-end, without opening callbacks.
    {true, {"KEY_AdsDisabled = True", "adsDisabled = True", "DummyAdController RewardVideo only ctor"}},
};

TEST_F(AdsControllerTests, StartUpReadsTheMarkerAndBuildsTheBackEndInTheMatchingForm) {
    for (const StartUpCase& c : kStartUps) {
        SCOPED_TRACE(c.adsDisabled ? "adverts off" : "adverts on");
        FreshInstall();
        if (c.adsDisabled) MyPlayerPrefs::SetAdsDisabled();
        // Opened after the marker is stored and just before start-up, because the captured lines
        // are compared as a whole list and nothing else may get in.
        engine::LogCapture log;
        StartAds(false);
        EXPECT_THAT(log.Lines(), ElementsAreArray(c.log));
        EXPECT_EQ(ads->AdsDisabled(), c.adsDisabled);
        EXPECT_TRUE(ads->IsRewardVideoLoaded());
    }
}

TEST_F(AdsControllerTests, StartUpHidesTheBannerBackdropWhateverItsStateInTheScene) {
    for (const bool activeInScene : {true, false}) {
        SCOPED_TRACE(activeInScene);
        FreshInstall();
        engine::GameObject& backdrop = world->CreateObject("BannerBackground");
        backdrop.SetActive(activeInScene);
        // Has to be assigned between creating the controller and the first step, since it is
        // start-up that hides the backdrop.
        CreateAds().bannerBackground = &backdrop;
        world->Step(0.0);
        EXPECT_FALSE(backdrop.ActiveSelf());
    }
}

// One interstitial request at a given game time, with the answer it gets, what it asks the
// back-end, what it reports and what it logs.
struct PacingCase {
    const char* what;
    // Game time in seconds at which the request is made, counted from the start of the world.
    double at;
    bool adsDisabled;
    bool available;
    bool expected;
    // Zero means the controller refused by itself, without passing the request on.
    int backendAsked;
    std::vector<std::string> analytics;
    std::vector<std::string> log;
};

// The limit is inclusive: 29.9 s is refused and exactly 30 s passes. The case with adverts off
// waits 45.5 s, so the gap cannot be the reason for its refusal. A request the controller refuses
// itself sends no analytics, while one the back-end declines is reported as not available.
const PacingCase kPacing[] = {
    {"29.9 s after the start: too early, nobody asked",
     29.9,
     false,
     true,
     false,
     0,
     {},
     {kAttemptLine, "MYLOG1884921 AdsContr seconds since the last interstitial = 29.900"}},
    {"exactly 30 s: passes and one is shown",
     30.0,
     false,
     true,
     true,
     1,
     {"appmetrica " + Available("interstitial", "interstitial", "success"),
      "facebook " + Available("interstitial", "interstitial", "success")},
     {kAttemptLine, "MYLOG1884921 AdsContr seconds since the last interstitial = 30.000",
      "MYLOG1884921 adController.TryShowInterstitial() result = True"}},
    {"30 s, but the back-end has none",
     30.0,
     false,
     false,
     false,
     1,
     {"appmetrica " + Available("interstitial", "interstitial", "not_available"),
      "facebook " + Available("interstitial", "interstitial", "not_available")},
     {kAttemptLine, "MYLOG1884921 AdsContr seconds since the last interstitial = 30.000",
      "MYLOG1884921 adController.TryShowInterstitial() result = False"}},
    {"adverts off: refused before the gap is even looked at",
     45.5,
     true,
     true,
     false,
     0,
     {},
     {kAttemptLine, "MYLOG1884921 AdsContr seconds since the last interstitial = 45.500"}},
};

TEST_F(AdsControllerTests, InterstitialsNeedThirtySecondsOfGameTimeAndAdvertsOn) {
    for (const PacingCase& c : kPacing) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        if (c.adsDisabled) MyPlayerPrefs::SetAdsDisabled();
        // Set after FreshInstall and before start-up, so the scripted answer belongs to this case.
        backend->interstitialAvailable = c.available;
        StartAds();
        Run(c.at);
        // Drops whatever was sent during start-up and the wait, leaving the calls of the one
        // request.
        analytics.Clear();
        engine::LogCapture log;

        EXPECT_EQ(ads->TryShowInterstitial(), c.expected);
        EXPECT_EQ(static_cast<int>(backend->interstitialAskedAt.size()), c.backendAsked);
        EXPECT_THAT(AnalyticsCalls(), ElementsAreArray(c.analytics));
        EXPECT_THAT(log.Lines(), ElementsAreArray(c.log));
        // A refusal leaves the time at 0.0 and so does not restart the gap; only a request that
        // was granted stamps the current game time.
        EXPECT_DOUBLE_EQ(ads->LastTimeInterstitialShown(), c.expected ? GameTime() : 0.0);
    }
}

TEST_F(AdsControllerTests, AShownInterstitialStartsTheNextThirtySeconds) {
    backend->interstitialAvailable = true;
    StartAds();
    Run(40);
    ASSERT_TRUE(ads->TryShowInterstitial());
    // The waits are multiples of a quarter second, which floating point holds exactly. The clock
    // therefore reaches 29.75 and then exactly 30 s after the showing, and the second request
    // tests the limit itself.
    Run(29.75);
    EXPECT_FALSE(ads->TryShowInterstitial());
    // Still one request from the first showing: the early one stopped in the controller.
    EXPECT_EQ(backend->interstitialAskedAt.size(), 1u);
    Run(0.25);
    EXPECT_TRUE(ads->TryShowInterstitial());
    EXPECT_EQ(backend->interstitialAskedAt.size(), 2u);
}

TEST_F(AdsControllerTests, WithTheDummyEveryRequestAfterThirtySecondsAsksTheBackEndAgain) {
    StartAds(false);
    Run(31);
    // The clock stands still between the two attempts. Both log 31.000 and both reach the dummy,
    // because a showing that failed does not count as the last interstitial.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        analytics.Clear();
        engine::LogCapture log;
        EXPECT_FALSE(ads->TryShowInterstitial());
        EXPECT_THAT(log.Lines(),
                    ElementsAre(kAttemptLine,
                                "MYLOG1884921 AdsContr seconds since the last interstitial = 31.000",
                                "TryShowInterstitial",
                                "MYLOG1884921 adController.TryShowInterstitial() result = False"));
        EXPECT_THAT(AnalyticsCalls(),
                    ElementsAreArray(Both(Available("interstitial", "interstitial", "not_available"))));
        EXPECT_DOUBLE_EQ(ads->LastTimeInterstitialShown(), 0.0);
    }
}

TEST_F(AdsControllerTests, ARewardedVideoFromTheDummyPaysAtOnceAndRestartsTheInterstitialGap) {
    StartAds(false);
    Run(40);
    for (const bool withCallback : {true, false}) {
        SCOPED_TRACE(withCallback ? "with a reward action" : "without one");
        analytics.Clear();
        int rewards = 0;
        // Left empty in the second pass: the controller must cope with a missing action and still
        // count the view and stamp the time.
        AdsController::Action onRewarded;
        if (withCallback) onRewarded = [&] { ++rewards; };
        const int viewsBefore = ads->SessionRewVideoViewNum();

        ads->TryShowRewardedVideo(onRewarded, RewardedVideoCase::free_gems);
        EXPECT_EQ(rewards, withCallback ? 1 : 0);
        EXPECT_EQ(ads->SessionRewVideoViewNum(), viewsBefore + 1);
        EXPECT_EQ(ads->CurrentRewVideoPlacement(), RewardedVideoCase::free_gems);
        // The dummy pays during the call itself, so the stamp is the current game time: 40 in the
        // first pass and 79.75 in the second.
        EXPECT_DOUBLE_EQ(ads->LastTimeInterstitialShown(), GameTime());
        EXPECT_THAT(AnalyticsCalls(), ElementsAreArray(Both(Available("rewarded", "free_gems", "success"))));

        // Inside the new 30 s the request stops at the gap: the dummy is not asked.
        Run(29.75);
        engine::LogCapture log;
        EXPECT_FALSE(ads->TryShowInterstitial());
        // The dummy logs just this word when asked. The controller's own attempt line ends with
        // the same word, so the count has to be of whole lines.
        EXPECT_EQ(log.Count("TryShowInterstitial"), 0);
        // Brings the clock to 39.75 s after the first showing, past the gap, so the second pass
        // has to move the stamp again.
        Run(10);
    }
}

TEST_F(AdsControllerTests, WithoutALoadedVideoOnlyTheAttemptIsReported) {
    backend->videoLoaded = false;
    StartAds();
    bool rewarded = false;
    // Asks for a placement other than the initial get_hero, so the check below can tell that a
    // failed request leaves the current placement alone.
    ads->TryShowRewardedVideo([&] { rewarded = true; }, RewardedVideoCase::free_interior);
    EXPECT_FALSE(rewarded);
    EXPECT_EQ(ads->SessionRewVideoViewNum(), 0);
    EXPECT_EQ(ads->CurrentRewVideoPlacement(), RewardedVideoCase::get_hero);
    // The controller looks at whether a video is loaded first and does not ask the back-end to
    // show one.
    EXPECT_THAT(backend->calls, IsEmpty());
    EXPECT_THAT(AnalyticsCalls(),
                ElementsAreArray(Both(Available("rewarded", "free_interior", "not_available"))));
}

TEST_F(AdsControllerTests, OnNewSessionStartedCountsTheSessionViewsAnew) {
    StartAds();
    ads->TryShowRewardedVideo({}, RewardedVideoCase::get_hero);
    ads->TryShowRewardedVideo({}, RewardedVideoCase::get_hero);
    EXPECT_EQ(ads->SessionRewVideoViewNum(), 2);
    ads->OnNewSessionStarted();
    EXPECT_EQ(ads->SessionRewVideoViewNum(), 0);
    // One more view after the reset must give 1; a count that had merely gone on would give 3.
    ads->TryShowRewardedVideo({}, RewardedVideoCase::get_hero);
    EXPECT_EQ(ads->SessionRewVideoViewNum(), 1);
}

// A showing on a network back-end: the hooks arrive one by one, the reward separately.
TEST_F(AdsControllerTests, TheHooksOfAShowingPublishTheirEventsAndReportThePlacement) {
    // Makes the back-end keep the per-show callback in pendingReward, so the test decides when the
    // reward is paid.
    backend->paysAtOnce = false;
    StartAds();
    // One list for all four events, so both their order and any unexpected extra event show up.
    std::vector<std::string> heard;
    ads->AddRewardVideoLoadedListener([&] { heard.push_back("loaded"); });
    ads->AddRewardVideoOpeningListener([&] { heard.push_back("opening"); });
    ads->AddRewardVideoFailedToLoadListener([&] { heard.push_back("failed"); });
    ads->AddRewardVideoRewardedListener([&] { heard.push_back("rewarded"); });
    int rewards = 0;

    Run(50);
    ads->TryShowRewardedVideo([&] { ++rewards; }, RewardedVideoCase::extra_reward);
    EXPECT_THAT(backend->calls, ElementsAre("TryShowRewVideo"));
    // Starting a video does not restart the interstitial gap; the stamp changes when the reward is
    // paid.
    EXPECT_DOUBLE_EQ(ads->LastTimeInterstitialShown(), 0.0);
    analytics.Clear();

    backend->RaiseOpening();
    EXPECT_THAT(heard, ElementsAre("opening"));
    EXPECT_THAT(
        AnalyticsCalls(),
        ElementsAre("facebook event user_adviews_total", "facebook event view_rewarded_video",
                    "appmetrica event video_ads_started ad_type=\"rewarded\" placement=\"extra_reward\" "
                    "result=\"start\"",
                    "facebook event video_ads_started ad_type=\"rewarded\" placement=\"extra_reward\" "
                    "result=\"start\""));
    analytics.Clear();

    backend->RaiseClicked();
    // A click is not reported to analytics. Its effect is on the interstitial timer, which the
    // timer tests below cover.
    EXPECT_THAT(analytics.Calls(), IsEmpty());

    backend->RaiseRewarded();
    EXPECT_THAT(heard, ElementsAre("opening", "rewarded"));
    EXPECT_THAT(
        AnalyticsCalls(),
        ElementsAre("facebook event video_extra_reward",
                    "appmetrica event video_ads_watch ad_type=\"rewarded\" placement=\"extra_reward\" "
                    "result=\"watched\"",
                    "facebook event video_ads_watch ad_type=\"rewarded\" placement=\"extra_reward\" "
                    "result=\"watched\""));
    // The hook is not the reward: the caller's action waits for the per-show callback.
    EXPECT_EQ(rewards, 0);

    // Moves the clock on from 50 to 51 s, so the stamp can be told apart from the moment the video
    // was requested.
    Run(1);
    backend->pendingReward();
    EXPECT_EQ(rewards, 1);
    EXPECT_DOUBLE_EQ(ads->LastTimeInterstitialShown(), GameTime());
    // Paying the reward does not publish the rewarded event a second time.
    EXPECT_THAT(heard, ElementsAre("opening", "rewarded"));
}

TEST_F(AdsControllerTests, ALoadedVideoRecordsHowLongItsLoadTook) {
    StartAds();
    int loaded = 0;
    ads->AddRewardVideoLoadedListener([&] { ++loaded; });
    Run(2.5);
    backend->RaiseLoaded();
    EXPECT_EQ(loaded, 1);
    // Nothing was requested in between, so the measured load began at start-up, 2.5 s earlier.
    EXPECT_FLOAT_EQ(ads->LastLoadedVideoLoadDuration(), 2.5f);

    // A reload check restarts the loading clock.
    backend->videoLoaded = false;
    backend->RaiseFailedToLoad();
    // Lets the reload check run, half a second after the failure. The load that follows is timed
    // from that check, giving 1.25 and not the 1.75 since the failure or the 4.25 since start-up.
    Run(0.5);
    Run(1.25);
    backend->RaiseLoaded();
    EXPECT_FLOAT_EQ(ads->LastLoadedVideoLoadDuration(), 1.25f);
}

// Failed loads: each report gets its own reload check half a second later, which requests a
// video and publishes the failed-to-load event only if none is loaded by then.
struct ReloadCase {
    const char* what;
    // What the back-end answers at both checks; the loads themselves have failed in either case.
    bool loadedAtCheck;
    std::vector<std::string> backendCalls;
    // The total after both checks; the test expects half of it after the first.
    int failedEvents;
};

// Two failures with no video mean two requests and two events. With a video loaded in time both
// checks do nothing.
const ReloadCase kReloads[] = {
    {"still nothing loaded", false, {"RequestRewardBasedVideo", "RequestRewardBasedVideo"}, 2},
    {"a video came meanwhile", true, {}, 0},
};

TEST_F(AdsControllerTests, EveryFailedLoadGetsItsOwnReloadCheckHalfASecondLater) {
    for (const ReloadCase& c : kReloads) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        backend->videoLoaded = false;
        StartAds();
        int failed = 0;
        ads->AddRewardVideoFailedToLoadListener([&] { ++failed; });

        // The failures come at 0 and 0.25 s, so their checks fall at 0.5 and 0.75 s. A single
        // shared check, or one restarted by the second failure, would give different counts at the
        // two moments.
        backend->RaiseFailedToLoad();
        Run(0.25);
        backend->RaiseFailedToLoad();
        backend->videoLoaded = c.loadedAtCheck;
        EXPECT_THAT(backend->calls, IsEmpty()) << "nothing before half a second";
        Run(0.25);
        // Only the first check is due by now: one event of two, or none of none.
        EXPECT_EQ(failed, c.failedEvents / 2);
        Run(0.25);
        EXPECT_THAT(backend->calls, ElementsAreArray(c.backendCalls));
        EXPECT_EQ(failed, c.failedEvents);
    }
}

TEST_F(AdsControllerTests, OpeningInterstitialsAndBannersAreCountedAndReported) {
    StartAds();
    // Created after start-up, which would have hidden it, and then switched off by hand so that a
    // banner has something to change.
    engine::GameObject& backdrop = world->CreateObject("BannerBackground");
    ads->bannerBackground = &backdrop;
    backdrop.SetActive(false);

    backend->RaiseInterstitialOpening();
    backend->RaiseInterstitialOpening();
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Interstitial), 2);
    // Twelve calls for the two openings; the single banner below makes four.
    EXPECT_EQ(analytics.Calls().size(), 12u);
    // An interstitial covers the screen without needing the backdrop, so it must stay hidden until
    // a banner opens.
    EXPECT_FALSE(backdrop.ActiveSelf());
    analytics.Clear();

    backend->RaiseBannerOpening();
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Banner), 1);
    // The views are counted per type: a banner leaves the other two counters as they were.
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Interstitial), 2);
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Rewarded), 0);
    EXPECT_TRUE(backdrop.ActiveSelf());
    EXPECT_THAT(
        AnalyticsCalls(),
        ElementsAre(
            "facebook event user_adviews_total", "facebook event view_footerbanner",
            "appmetrica event video_ads_watch ad_type=\"banner\" placement=\"banner\" result=\"watched\"",
            "facebook event video_ads_watch ad_type=\"banner\" placement=\"banner\" result=\"watched\""));

    // Without a backdrop in the scene a banner still counts.
    ads->bannerBackground = nullptr;
    backend->RaiseBannerOpening();
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Banner), 2);
}

TEST_F(AdsControllerTests, BuyingNoAdsSwitchesInterstitialsAndBannersOffForGood) {
    backend->interstitialAvailable = true;
    StartAds();
    engine::GameObject& backdrop = world->CreateObject("BannerBackground");
    ads->bannerBackground = &backdrop;
    backend->RaiseBannerOpening();
    // Makes sure the backdrop is really showing, otherwise the check that the purchase hides it
    // would prove nothing.
    ASSERT_TRUE(backdrop.ActiveSelf());

    ads->OnDisableAdsPurchased();
    EXPECT_THAT(backend->calls, ElementsAre("DeleteBanner"));
    EXPECT_FALSE(backdrop.ActiveSelf());
    // Twice the gap, so the refusal that follows comes from the purchase and not from the pacing.
    Run(60);
    EXPECT_FALSE(ads->TryShowInterstitial());
    EXPECT_TRUE(backend->interstitialAskedAt.empty());
    // Rewarded videos stay.
    bool rewarded = false;
    ads->TryShowRewardedVideo([&] { rewarded = true; }, RewardedVideoCase::get_hero);
    EXPECT_TRUE(rewarded);

    // Unlike FreshInstall, a restart keeps the stored preferences, so the purchase has to be found
    // again by the next start-up.
    Restart();
    StartAds();
    EXPECT_TRUE(ads->AdsDisabled());
    EXPECT_TRUE(backend->built);
    EXPECT_FALSE(backend->openings.has_value()) << "the next start-up builds the rewarded-only back-end";
}

// The interstitial timer. AttemptTicks steps one second at a time from the moment the timer
// was started, runs the case's action for a second after that second's tick, and returns the
// ticks on which an interstitial was attempted.
class AdsTimerTests : public AdsControllerTests {
public:
    using Action = std::function<void(AdsTimerTests&)>;

    // Compares the count of attempt lines before and after each second. The action runs after that
    // comparison and the count is read anew on the next round, so an attempt made by an action is
    // not mistaken for one of the timer's.
    std::vector<int> AttemptTicks(int until, const std::map<int, Action>& at) {
        std::vector<int> attempts;
        engine::LogCapture log;
        for (int second = 1; second <= until; ++second) {
            const int before = log.Count(kAttemptLine);
            Run(1);
            if (log.Count(kAttemptLine) > before) attempts.push_back(second);
            if (const auto it = at.find(second); it != at.end()) it->second(*this);
        }
        return attempts;
    }

    // The actions in the table are plain lambdas and not members of the fixture, so they reach the
    // back-end, the clock and the controller through these public methods.
    void RaiseRewarded() { backend->RaiseRewarded(); }
    void RaiseClicked() { backend->RaiseClicked(); }
    // Changes the wall clock alone. Game time and the one-second ticks go on, which makes it
    // possible to test a pause measured in wall time.
    void SetWallClockBack(double seconds) { wallNow = wallNow - engine::TimeSpan::FromSeconds(seconds); }
    AdsController& Ads() { return *ads; }
};

struct TimerCase {
    const char* what;
    bool adsDisabled;
    bool available;
    // The last second to simulate, chosen at or just after the last expected attempt so that the
    // tries after a refusal are seen too.
    int until;
    // Actions by the second after whose tick they run; seconds without an entry do nothing.
    std::map<int, AdsTimerTests::Action> at;
    std::vector<int> attempts;
};

TEST_F(AdsTimerTests, TriesEvery120CountedSecondsAndTwoTicksAfterARefusal) {
    // A try falls due at 120 counted ticks. A showing starts the count from zero, so 120 is
    // followed by 240, while a refusal leaves two ticks to go, so 120 is followed by 122. In the
    // case shown by hand at 100 s, the try at 128 sees 28 s and is refused, the one at 130 sees
    // exactly 30 s and succeeds, and the next comes at 130 + 120 = 250.
    const std::vector<TimerCase> cases = {
        {"the back-end has none", false, false, 126, {}, {120, 122, 124, 126}},
        {"the back-end shows one: 120 ticks anew", false, true, 242, {}, {120, 240}},
        {"adverts off count as a refusal", true, true, 124, {}, {120, 122, 124}},
        // Shown by hand at 100 s: the timer's tries are refused by the gap until 130 s.
        {"refused by the 30 s gap until it has passed",
         false,
         true,
         252,
         {{100, [](AdsTimerTests& t) { t.Ads().TryShowInterstitial(); }}},
         {120, 122, 124, 126, 128, 130, 250}},
        // Stamped after tick 10: ticks 11 to 99 see less than 90 s of wall clock and do not
        // count, so the 120th counted tick is tick 209.
        {"a rewarded video pauses the count for 90 s",
         false,
         false,
         211,
         {{10, [](AdsTimerTests& t) { t.RaiseRewarded(); }}},
         {209, 211}},
        {"so does a click",
         false,
         false,
         211,
         {{10, [](AdsTimerTests& t) { t.RaiseClicked(); }}},
         {209, 211}},
        // The clock goes back 10 s right after the stamp: ticks 11 to 109 are paused, the ones
        // that read a time before the stamp included.
        {"a clock set back stays paused",
         false,
         false,
         221,
         {{10,
           [](AdsTimerTests& t) {
               // The stamp comes first and the clock goes back afterwards. Tick 11 then reads 9 s
               // before the stamp and tick 109 reads 89 s after it, all paused. Counting resumes
               // at tick 110 with 10 already counted, so the 120th counted tick is 219.
               t.RaiseRewarded();
               t.SetWallClockBack(10);
           }}},
         {219, 221}},
        // Every level set-up starts the timer again: the count must go on where it is.
        {"starting it again while it runs keeps the count",
         false,
         false,
         122,
         {{60, [](AdsTimerTests& t) { t.Ads().StartInterstitialShowingTimer(); }}},
         {120, 122}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        if (c.adsDisabled) MyPlayerPrefs::SetAdsDisabled();
        backend->interstitialAvailable = c.available;
        StartAds();
        // Started straight after start-up with no time run in between, so second 1 of AttemptTicks
        // is the timer's first tick.
        ads->StartInterstitialShowingTimer();
        EXPECT_THAT(AttemptTicks(c.until, c.at), ElementsAreArray(c.attempts));
    }
}

} // namespace
