/*
 * Pins down DummyAdController by what it logs, returns and calls back. One test builds it through
 * each constructor and compares the log; the other runs its operations in sequence, then checks
 * the log and that no hook fired. Where the log capture is created relative to the dummy decides
 * whether constructor lines count.
 */
#include "ads/DummyAdController.h"

#include "ads/RewardedVideoEventsContainer.h"
#include "platform/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using handoff::DummyAdController;
using handoff::RewardedVideoEventsContainer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Hooks and opening callbacks that note when they are raised, which the dummy never does.
struct Raised {
    std::vector<std::string> names;

    std::function<void()> Note(std::string name) {
        // The callback holds a pointer to this Raised, so the object must stay in place and
        // outlive the dummy that receives it.
        return [this, name] { names.push_back(name); };
    }
    RewardedVideoEventsContainer Events() {
        return RewardedVideoEventsContainer(Note("AdLoaded"), Note("AdFailedToLoad"), Note("AdRewarded"),
                                            Note("AdOpening"), Note("AdClicked"));
    }
};

TEST(DummyAdControllerTests, EachConstructorWritesItsLines) {
    struct Case {
        const char* what;
        bool full;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"rewarded only", false, {"DummyAdController RewardVideo only ctor"}},
        {"full: the rewarded-only line first",
         true,
         {"DummyAdController RewardVideo only ctor", "DummyAdController full ctor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raised raised;
        // Must exist before the dummy is built, or the constructor lines would be missed.
        engine::LogCapture log;
        std::unique_ptr<DummyAdController> dummy =
            c.full ? std::make_unique<DummyAdController>(raised.Events(), raised.Note("interstitial opening"),
                                                         raised.Note("banner opening"))
                   : std::make_unique<DummyAdController>(raised.Events());
        EXPECT_THAT(log.Lines(), ElementsAreArray(c.lines));
    }
}

TEST(DummyAdControllerTests, EveryOperationLogsAsWrittenAndRaisesNothing) {
    Raised raised;
    DummyAdController dummy(raised.Events(), raised.Note("interstitial opening"),
                            raised.Note("banner opening"));
    // Created after the dummy, so its two constructor lines stay out of the final comparison.
    engine::LogCapture log;

    // A video is ready from construction on, and stays ready after any number of showings.
    EXPECT_TRUE(dummy.IsRewardVideoLoaded());
    int rewards = 0;
    for (int i = 0; i < 3; ++i) {
        dummy.TryShowRewVideo([&] { ++rewards; });
        EXPECT_EQ(rewards, i + 1) << "the reward is paid before the call returns";
        EXPECT_TRUE(dummy.IsRewardVideoLoaded());
    }
    // An empty callback must be tolerated: invoking an empty std::function throws, which would
    // fail the test.
    dummy.TryShowRewVideo({});
    EXPECT_FALSE(dummy.TryShowInterstitial());
    EXPECT_FALSE(dummy.TryShowInterstitial());
    dummy.RequestRewardBasedVideo();
    dummy.DeleteBanner();

    // The match is exact, so the four showings and the availability queries must log nothing, and
    // a repeated call logs again.
    EXPECT_THAT(log.Lines(), ElementsAre("TryShowInterstitial", "TryShowInterstitial",
                                         "RequestRewardBasedVideo", "DeleteBanner"));
    // The three rewards went through the per-show callback, not the AdRewarded hook.
    EXPECT_THAT(raised.names, IsEmpty());
}

} // namespace
