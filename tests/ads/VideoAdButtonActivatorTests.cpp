#include "ads/VideoAdButtonActivator.h"

#include "ads/support/AdsRig.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/Button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using handoff::VideoAdButtonActivator;

class VideoAdButtonActivatorTests : public handoff::testing::AdsRig {
protected:
    // A button object with an activator; `active` decides whether it becomes active at once.
    engine::Button& MakeButton(bool active = true) {
        engine::GameObject& object = world->CreateObject("VideoButton");
        object.SetActive(active);
        engine::Button& button = object.AddComponent<engine::Button>();
        activator = &object.AddComponent<VideoAdButtonActivator>();
        return button;
    }

    VideoAdButtonActivator* activator = nullptr;
};

TEST_F(VideoAdButtonActivatorTests, FollowsAvailabilityWhenItBecomesActive) {
    StartAds();
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        backend->videoLoaded = loaded;
        engine::Button& button = MakeButton();
        // Read on activation, before the activator's own start-up.
        EXPECT_EQ(button.Interactable(), loaded);
        world->Step(0.0);
        EXPECT_EQ(button.Interactable(), loaded);

        // Deactivating and reactivating reads availability again.
        button.GetGameObject().SetActive(false);
        backend->videoLoaded = !loaded;
        button.GetGameObject().SetActive(true);
        EXPECT_EQ(button.Interactable(), !loaded);
    }
}

TEST_F(VideoAdButtonActivatorTests, StartsGreyedOutWhileTheAdsControllerHasNotStarted) {
    CreateAds();
    engine::Button& button = MakeButton();
    EXPECT_FALSE(button.Interactable());
    // The ads controller and the activator start in the same frame; the activator, created
    // later, reads availability after the back-end exists.
    world->Step(0.0);
    EXPECT_TRUE(button.Interactable());
}

TEST_F(VideoAdButtonActivatorTests, DrivesTheButtonItIsGivenOverTheOneOnItsObject) {
    StartAds();
    engine::Button& own = MakeButton(false);
    engine::Button& other = world->CreateObject("Other").AddComponent<engine::Button>();
    own.SetInteractable(true);
    other.SetInteractable(true);
    activator->button = &other;
    backend->videoLoaded = false;
    own.GetGameObject().SetActive(true);
    EXPECT_FALSE(other.Interactable());
    EXPECT_TRUE(own.Interactable());
}

// The three events it follows. Whatever the event, the button ends up as the ads controller
// answers at that moment, except the loaded event, which makes it clickable without asking.
struct EventCase {
    const char* what;
    void (handoff::testing::FakeAdBackend::State::*raise)();
    bool videoLoadedWhenRaised;
    bool expected;
};

const EventCase kEvents[] = {
    {"loaded: clickable without asking", &handoff::testing::FakeAdBackend::State::RaiseLoaded, false, true},
    {"rewarded, no video left", &handoff::testing::FakeAdBackend::State::RaiseRewarded, false, false},
    {"rewarded, the next one ready", &handoff::testing::FakeAdBackend::State::RaiseRewarded, true, true},
    {"opening is not followed", &handoff::testing::FakeAdBackend::State::RaiseOpening, false, true},
};

TEST_F(VideoAdButtonActivatorTests, FollowsTheLoadedAndRewardedEvents) {
    for (const EventCase& c : kEvents) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        StartAds();
        engine::Button& button = MakeButton();
        world->Step(0.0);
        ASSERT_TRUE(button.Interactable());
        backend->videoLoaded = c.videoLoadedWhenRaised;
        ((*backend).*c.raise)();
        EXPECT_EQ(button.Interactable(), c.expected);
    }
}

// The failed-to-load event comes from the reload check, after a new video was requested: a
// network that has one at once leaves the button clickable.
TEST_F(VideoAdButtonActivatorTests, FollowsTheFailedToLoadEvent) {
    for (const bool loadsOnRequest : {false, true}) {
        SCOPED_TRACE(loadsOnRequest ? "a video at once" : "still none");
        FreshInstall();
        StartAds();
        engine::Button& button = MakeButton();
        world->Step(0.0);
        backend->videoLoaded = false;
        backend->loadsOnRequest = loadsOnRequest;
        backend->RaiseFailedToLoad();
        EXPECT_TRUE(button.Interactable()) << "not polled: nothing changes before the event";
        Run(0.5);
        EXPECT_EQ(button.Interactable(), loadsOnRequest);
    }
}

TEST_F(VideoAdButtonActivatorTests, OnceDestroyedLaterEventsNoLongerReachIt) {
    StartAds();
    engine::Button& button = MakeButton();
    world->Step(0.0);
    world->Destroy(*activator);
    world->Step(0.0);
    button.SetInteractable(false);

    // A handler left behind would reach for the destroyed activator and throw: out of the
    // publication here, into the scheduler's guard (and the log) for the reload check.
    engine::LogCapture log;
    EXPECT_NO_THROW(backend->RaiseLoaded());
    EXPECT_NO_THROW(backend->RaiseRewarded());
    backend->videoLoaded = false;
    backend->RaiseFailedToLoad();
    Run(0.5);
    EXPECT_THAT(backend->calls, ::testing::Contains("RequestRewardBasedVideo"))
        << "the failed event was published";
    EXPECT_FALSE(log.Contains("Exception"));
    EXPECT_FALSE(button.Interactable());
}

TEST_F(VideoAdButtonActivatorTests, TheShippedTemplateFollowsAvailability) {
    StartAds();
    backend->videoLoaded = false;
    engine::GameObject* root = engine::Instantiate("Prefabs/UI/VideoAdButton");
    ASSERT_NE(root, nullptr);
    auto* button = root->GetComponentInChildren<engine::Button>();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetComponent<VideoAdButtonActivator>(), nullptr);
    EXPECT_FALSE(button->Interactable());
    world->Step(0.0);
    backend->RaiseLoaded();
    EXPECT_TRUE(button->Interactable());
}

} // namespace
