/*
 * Drives the shipped HUD through its public calls and checks its texts, its list of open windows
 * and how windows close. Init has to run before the list can be read; a test then shows a window
 * with an Args payload whose callbacks record what they saw when a button was pressed. A closing
 * window stays listed and visible until stepped frames have played its animation out, so the frame
 * counts decide which stage each check sees. The last test sets up a camera with known geometry to
 * check the world-to-screen projection and when a star's text is skipped.
 */
#include "foundation/MainThreadDispatcher.h"
#include "game/PrefabsLocator.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "support/UiPress.h"
#include "ui/MainUI.h"
#include "ui/UIFadeBeh.h"
#include "ui/support/HudFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace handoff;
using engine::UiSystem;

namespace {

// The HUD as the game ships it, instantiated from its template.
class MainUITests : public handoff::testing::HudFixture {
protected:
    std::string CoinsText() const { return hud->collectedCoinsLabel->GetText(); }
    // True only for exactly one entry, so a window listed twice fails just like a missing one. The
    // list is dereferenced unchecked, so Init must have run.
    bool Listed(const BaseWindow& window) const {
        int n = 0;
        for (const auto& w : *hud->OpenedWindows())
            n += w.Get() == &window;
        return n == 1;
    }
    // Runs frames until the window's close animation has ended (bounded).
    void FinishClosing() { world.Step(30); }
};

TEST_F(MainUITests, InitMarksTheHudToSurviveAndCreatesTheWindowList) {
    EXPECT_FALSE(hud->IsAnyWindowOpened());
    EXPECT_FALSE(hud->OpenedWindows().has_value());
    hud->CloseAllWindows(); // nothing to close yet, and no failure
    // Taken before Init so that the same comparison afterwards proves Init made the move, not the
    // instantiation.
    EXPECT_NE(hud->GetGameObject().GetScene(), &world.World().SurvivorScene());

    hud->Init();
    EXPECT_EQ(hud->GetGameObject().GetScene(), &world.World().SurvivorScene());
    ASSERT_TRUE(hud->OpenedWindows().has_value());
    EXPECT_TRUE(hud->OpenedWindows()->empty());
    EXPECT_FALSE(hud->IsAnyWindowOpened());
    EXPECT_NE(hud->FadeBeh(), nullptr);
    EXPECT_EQ(hud->GetCanvasRaycaster(), hud->GetComponent<engine::Canvas>());
}

TEST_F(MainUITests, HudTextsAndWidgets) {
    hud->Init();
    struct Case {
        int value;
        const char* coins;
        const char* level;
    };
    // The level is always written in full while the counter is shortened. The shortening cuts
    // digits rather than rounding them: the lowest int is -2.147 billion and must read "-2.14B",
    // not "-2.15B". That value is spelled as a subtraction because 2147483648 does not fit an int,
    // and the braces would reject the narrowing.
    const Case cases[] = {
        {0, "0", "Level 0"},    {7, "7", "Level 7"},
        {12, "12", "Level 12"}, {999999, "999999", "Level 999999"},
        // From a million on, the game's compact form keeps the counter short.
        {1234567, "1.23M", "Level 1234567"}, {-2147483647 - 1, "-2.14B", "Level -2147483648"},
        {-3, "-3", "Level -3"},
    };
    for (const Case& c : cases) {
        hud->DrawCoinsCount(c.value);
        hud->SetCurrentLevelName(c.value);
        EXPECT_EQ(CoinsText(), c.coins);
        EXPECT_EQ(hud->levelNumText->GetText(), c.level);
    }
    // The two widgets get opposite values, so a setter that touched the other's object would show
    // up. The third pass checks that switching on works again after switching off.
    for (bool on : {true, false, true}) {
        hud->SetLevelSceneUiActive(on);
        hud->SetTutorialWidgetActive(!on);
        EXPECT_EQ(hud->mainScreenUiContainer->ActiveSelf(), on);
        EXPECT_EQ(hud->tutorialWidget->ActiveSelf(), !on);
    }
}

TEST_F(MainUITests, VictoryWindowShowsTheArgsAndIsListedOnce) {
    hud->Init();
    int claims = 0;
    VictoryWindow::Args args([&](BaseWindow::Action) { ++claims; }, [] {}, 25, 3);
    hud->ShowVictoryWindow(args);
    VictoryWindow& window = *hud->victoryWindow;
    EXPECT_TRUE(window.GetGameObject().ActiveSelf());
    EXPECT_EQ(window.coinsLabel->GetText(), "+0") << "the coins count up once the window is open";
    // The product is the count-up time in frames at 60 per second; the cast drops any fraction,
    // and the extra frame makes up for it.
    world.Step(static_cast<int>(VictoryWindow::kCountUpSeconds * 60.0f) + 1);
    EXPECT_EQ(window.coinsLabel->GetText(), "+25");
    EXPECT_EQ(window.levelLabel->GetText(), "Level 3");
    EXPECT_TRUE(hud->IsAnyWindowOpened());

    // Shown again without closing first: the new payload replaces both texts at once, "+25" going
    // back to "+0" with no frame run, and the list keeps its single entry. The claim count stays 0
    // because showing a window must not answer it.
    hud->ShowVictoryWindow(VictoryWindow::Args([&](BaseWindow::Action) { ++claims; }, [] {}, 0, 4));
    EXPECT_EQ(window.coinsLabel->GetText(), "+0");
    EXPECT_EQ(window.levelLabel->GetText(), "Level 4");
    EXPECT_EQ(hud->OpenedWindows()->size(), 1u);
    EXPECT_EQ(claims, 0);
}

TEST_F(MainUITests, ClaimHandsTheCloseActionToTheCallbackAndTheWindowClosesAtTheAnimationEnd) {
    hud->Init();
    VictoryWindow& window = *hud->victoryWindow;
    std::vector<BaseWindow::Action> received;
    // Starts as true so that the later check for false passes only if the callback ran and saw the
    // window not yet closing.
    bool closingBeforeSuccess = true;
    hud->ShowVictoryWindow(VictoryWindow::Args(
        [&](BaseWindow::Action onSuccess) {
            received.push_back(onSuccess);
            closingBeforeSuccess = window.IsClosingStarted();
            onSuccess();
        },
        [] {}, 7, 3));
    world.Step(20); // the opening animation
    auto* group = window.GetComponent<engine::CanvasGroup>();
    engine::Transform* panel = window.GetTransform().Find("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->LocalScale(), glm::vec3(1.0f));
    EXPECT_EQ(group->alpha, 1.0f);

    ASSERT_TRUE(UiSystem::PressButton("ClaimButton"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(closingBeforeSuccess); // the receiver closes the window, not the window itself
    EXPECT_TRUE(window.IsClosingStarted());
    // The trigger can still be seen here because no frame has run since the press.
    EXPECT_TRUE(window.animator->IsTriggerSet("Close"));
    // Listed and shown until the close animation has ended.
    EXPECT_TRUE(Listed(window));
    EXPECT_TRUE(window.GetGameObject().ActiveSelf());
    // Six frames are a tenth of a second, far enough for the close state to be playing and short
    // of its end, so the fade and the shrink are caught halfway.
    world.Step(6);
    EXPECT_EQ(window.animator->CurrentStateName(), "Close");
    EXPECT_LT(group->alpha, 1.0f); // fading, the panel shrinking
    EXPECT_LT(panel->LocalScale().x, 1.0f);
    // The full-screen dimmer on the window's root fades but keeps covering the whole screen.
    EXPECT_EQ(window.GetTransform().LocalScale(), glm::vec3(1.0f));
    EXPECT_TRUE(Listed(window));
    FinishClosing();
    EXPECT_FALSE(hud->IsAnyWindowOpened());
    EXPECT_FALSE(window.GetGameObject().ActiveSelf());
}

// The game's claim: close the window, then start the next level after the press has returned.
TEST_F(MainUITests, OneAnsweredWindowStartsOneCycle) {
    // The claim callback dereferences the dispatcher's instance, so it has to exist before the
    // first press.
    engine::GameObject::Create("Dispatcher").AddComponent<MainThreadDispatcher>();
    hud->Init();
    int cycles = 0;
    auto showVictory = [&] {
        hud->ShowVictoryWindow(VictoryWindow::Args(
            [&](BaseWindow::Action onSuccess) {
                onSuccess();
                MainThreadDispatcher::Instance()->Dispatch([&] { ++cycles; });
            },
            [] {}, 5, 1));
    };
    showVictory();
    world.Step(20); // past the opening animation, so the button stands still

    // Pressed by name, then tapped twice on screen, all before the next level is there.
    engine::Button& claim = *hud->victoryWindow->claimBtn;
    // Measured while the button is at rest, because the panel shrinks once the close begins and
    // the later taps reuse this point.
    const glm::vec2 onClaim = testing_support::ScreenCentreOf(claim);
    EXPECT_TRUE(UiSystem::PressButton("ClaimButton"));
    // Each tap runs a frame, so both land within two frames of the press, while the window is
    // still closing. They must not add a cycle.
    for (int tap = 0; tap < 2; ++tap)
        PressAt(onClaim);
    world.Step(30);
    EXPECT_EQ(cycles, 1);

    // The next showing is answered again.
    showVictory();
    world.Step(20);
    // Both presses come in the same frame and both report success, since the button is still there
    // to be pressed; only the first may reach the callback, taking the count from 1 to 2.
    EXPECT_TRUE(UiSystem::PressButton("ClaimButton"));
    EXPECT_TRUE(UiSystem::PressButton("ClaimButton"));
    world.Step(30);
    EXPECT_EQ(cycles, 2);
}

TEST_F(MainUITests, RestartRunsBeforeClosingAndOnlyOnce) {
    hud->Init();
    DefeatWindow& window = *hud->defeatWindow;
    // One entry is added for each restart call, so comparing with a single false checks two things
    // together: the callback ran once, and it ran before the close began.
    std::vector<bool> closingAtRestart;
    hud->ShowDefeatWindow(DefeatWindow::Args([&] { closingAtRestart.push_back(window.IsClosingStarted()); }));
    EXPECT_TRUE(Listed(window));
    world.Step(20);

    EXPECT_TRUE(UiSystem::PressButton("RestartButton"));
    EXPECT_TRUE(window.IsClosingStarted()); // the window closes itself after the callback
    // The button is still shown during the close animation, so this press finds it and returns
    // true, yet the callback must not run again.
    EXPECT_TRUE(UiSystem::PressButton("RestartButton"));
    EXPECT_EQ(closingAtRestart, std::vector<bool>{false});
    FinishClosing();
    EXPECT_FALSE(hud->IsAnyWindowOpened());
    EXPECT_FALSE(window.GetGameObject().ActiveSelf());
    // Once closed, the button is hidden with its window and cannot be pressed.
    EXPECT_FALSE(UiSystem::PressButton("RestartButton"));

    // A payload without a restart callback still closes the window.
    hud->ShowDefeatWindow(DefeatWindow::Args(nullptr));
    world.Step(20);
    EXPECT_TRUE(UiSystem::PressButton("RestartButton"));
    EXPECT_TRUE(window.IsClosingStarted());
}

TEST_F(MainUITests, CloseAllWindowsStartsEveryCloseAndListsThemUntilTheirAnimationsEnd) {
    hud->Init();
    hud->ShowVictoryWindow(VictoryWindow::Args([](BaseWindow::Action) {}, [] {}, 1, 1));
    hud->ShowDefeatWindow(DefeatWindow::Args([] {}));
    ASSERT_EQ(hud->OpenedWindows()->size(), 2u);
    // The list keeps the order in which the windows were shown, victory first.
    EXPECT_EQ((*hud->OpenedWindows())[0].Get(), hud->victoryWindow.Get());
    EXPECT_EQ((*hud->OpenedWindows())[1].Get(), hud->defeatWindow.Get());

    hud->CloseAllWindows();
    EXPECT_TRUE(hud->victoryWindow->IsClosingStarted());
    EXPECT_TRUE(hud->defeatWindow->IsClosingStarted());
    // Starting a close does not remove the entry; neither does the single frame that follows.
    // Removal waits for the animation, so code that asks whether a window is open still gets yes
    // in between.
    EXPECT_EQ(hud->OpenedWindows()->size(), 2u);
    world.Step();
    EXPECT_EQ(hud->OpenedWindows()->size(), 2u);
    FinishClosing();
    EXPECT_FALSE(hud->IsAnyWindowOpened());
    EXPECT_FALSE(hud->victoryWindow->GetGameObject().ActiveSelf());
    EXPECT_FALSE(hud->defeatWindow->GetGameObject().ActiveSelf());
}

TEST_F(MainUITests, StarFlyTextOffScreenDrawsNothingAndOnScreenAsksForTheMissingTemplate) {
    hud->Init();
    engine::GameObject::Create("Registry").AddComponent<PrefabsLocator>();
    auto& lens = engine::GameObject::Create("Camera").AddComponent<engine::Camera>();
    lens.SetFieldOfView(60.0f);
    lens.GetTransform().SetPosition({0, 2, -10});
    const glm::vec2 screen = UiSystem::Current().ScreenSize();
    // The camera stands at z -10 and looks along +z, so points at z 0 are 10 units ahead. Half of
    // the 60 degree vertical field gives tan(30°) * 10, about 5.77 units from the centre to the
    // top edge; the width follows from the aspect ratio.
    const float halfHeight = std::tan(glm::radians(30.0f)) * 10.0f; // at 10 units ahead
    const float halfWidth = halfHeight * screen.x / screen.y;

    struct Projected {
        glm::vec3 world;
        glm::vec3 screen;
    };
    // The centre, the middle of the top edge and the bottom right corner. Screen y grows upwards
    // from 0 at the bottom, and z carries the distance ahead of the camera, 10 for all three.
    const Projected points[] = {
        {{0, 2, 0}, {screen.x / 2, screen.y / 2, 10}},
        {{0, 2 + halfHeight, 0}, {screen.x / 2, screen.y, 10}},
        {{halfWidth, 2 - halfHeight, 0}, {screen.x, 0, 10}},
    };
    for (const Projected& p : points) {
        const glm::vec3 got = MainUIBase::WorldToScreenPoint(lens, p.world);
        EXPECT_NEAR(got.x, p.screen.x, 0.05f);
        EXPECT_NEAR(got.y, p.screen.y, 0.05f);
        EXPECT_NEAR(got.z, p.screen.z, 1e-4f);
    }

    // One percent beyond the edge, about 5.83 units instead of 5.77, is enough to count as off
    // screen, and the call must then return quietly.
    EXPECT_NO_THROW(hud->DrawStarPickedUpFlyText({0, 2 - halfHeight * 1.01f, 0}, 1, lens)); // below
    EXPECT_NO_THROW(hud->DrawStarPickedUpFlyText({0, 2 + halfHeight * 1.01f, 0}, 1, lens)); // above
    try {
        // The same call at the screen's centre gets past the off-screen check and is expected to
        // throw; returning normally is the failure.
        hud->DrawStarPickedUpFlyText({0, 2, 0}, 1, lens);
        ADD_FAILURE() << "an on-screen point drew a floating text";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }

    // A floating text at a world point goes through the HUD's camera and draws nothing.
    hud->camera = engine::Ref<engine::Camera>(lens);
    EXPECT_NO_THROW(hud->DrawFlyText({1, 2, 3}, "+1", false, std::nullopt, false));
}

} // namespace
