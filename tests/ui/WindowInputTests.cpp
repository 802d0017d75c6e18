// The shipped HUD's windows reached the way a player reaches them: a pointer press at the
// button's place on the screen, through the UI's hit-testing, on the first, second and third
// showing; and what becomes of presses made while a window closes.
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"
#include "support/UiPress.h"
#include "ui/MainUI.h"
#include "ui/support/HudFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace handoff;
using engine::UiSystem;

namespace {

// Reads the game's tap every frame, as the level controller does.
class WindowTestGameTaps : public engine::Component {
    ENGINE_COMPONENT(WindowTestGameTaps)
public:
    int taps = 0;

protected:
    void Update() override { taps += UiSystem::GameTapThisFrame() ? 1 : 0; }
};

class WindowInputTests : public handoff::testing::HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        if (HasFatalFailure()) return;
        hud->Init();
        game = &engine::GameObject::Create("Game").AddComponent<WindowTestGameTaps>();
    }

    // Runs frames until the window has gone (its close animation ended), bounded.
    bool RunUntilGone(const BaseWindow& window) {
        return world.RunUntil([&] { return !window.GetGameObject().ActiveSelf(); }, 120);
    }

    WindowTestGameTaps* game = nullptr;
};

// Each window, its main button, and how the HUD shows it with a callback that counts answers.
struct WindowInputCase {
    const char* name;
    std::function<BaseWindow&(MainUI&)> window;
    std::function<engine::Button&(MainUI&)> mainButton;
    std::function<void(MainUI&, int& answers)> show;
};

const WindowInputCase kWindowInputCases[] = {
    {"victory", [](MainUI& hud) -> BaseWindow& { return *hud.victoryWindow; },
     [](MainUI& hud) -> engine::Button& { return *hud.victoryWindow->claimBtn; },
     [](MainUI& hud, int& answers) {
         hud.ShowVictoryWindow(VictoryWindow::Args(
             [&answers](BaseWindow::Action close) {
                 ++answers;
                 close();
             },
             [] {}, 5, 1));
     }},
    {"defeat", [](MainUI& hud) -> BaseWindow& { return *hud.defeatWindow; },
     [](MainUI& hud) -> engine::Button& { return *hud.defeatWindow->restartBtn; },
     [](MainUI& hud, int& answers) { hud.ShowDefeatWindow(DefeatWindow::Args([&answers] { ++answers; })); }},
};

// The second defeat used to lock the game: a closing window turned its hit-testing off and
// only the victory window's set-up turned it back on.
TEST_F(WindowInputTests, EachWindowAnswersAPressOnItsButtonAtEveryShowing) {
    for (const WindowInputCase& c : kWindowInputCases) {
        SCOPED_TRACE(c.name);
        for (int showing = 1; showing <= 3; ++showing) {
            SCOPED_TRACE("showing " + std::to_string(showing));
            int answers = 0;
            c.show(*hud, answers);
            world.Step(20); // the opening animation, so the button stands still
            BaseWindow& window = c.window(*hud);
            const glm::vec2 onButton = testing_support::ScreenCentreOf(c.mainButton(*hud));
            EXPECT_EQ(UiSystem::Current().Raycast(onButton).button, &c.mainButton(*hud));
            PressAt(onButton);
            EXPECT_EQ(answers, 1) << "the press on the button answered the window";
            EXPECT_TRUE(window.IsClosingStarted());
            ASSERT_TRUE(RunUntilGone(window));
            EXPECT_FALSE(hud->IsAnyWindowOpened());
            EXPECT_EQ(game->taps, 0) << "no press on a window is a game tap";
        }
    }
}

// A player's double tap on the button, a tap anywhere while the window fades, and Space then:
// all the window's, none the game's; the first press after the window has gone is the game's.
TEST_F(WindowInputTests, PressesWhileAWindowClosesBelongToTheWindow) {
    const glm::vec2 corner(2.0f, 2.0f);
    for (const WindowInputCase& c : kWindowInputCases) {
        SCOPED_TRACE(c.name);
        for (int showing = 1; showing <= 2; ++showing) {
            SCOPED_TRACE("showing " + std::to_string(showing));
            game->taps = 0;
            int answers = 0;
            c.show(*hud, answers);
            world.Step(20);
            BaseWindow& window = c.window(*hud);
            const glm::vec2 onButton = testing_support::ScreenCentreOf(c.mainButton(*hud));
            PressAt(onButton);
            world.Step(4); // 80 ms later, the second tap of a double tap
            PressAt(onButton);
            PressAt(corner);
            PressSpace();
            ASSERT_TRUE(window.GetGameObject().ActiveSelf()) << "the presses came while it was closing";
            EXPECT_EQ(answers, 1);
            EXPECT_EQ(game->taps, 0);
            ASSERT_TRUE(RunUntilGone(window));
            PressAt(onButton);
            EXPECT_EQ(game->taps, 1) << "after the window has gone, a press is the game's again";
            PressSpace();
            EXPECT_EQ(game->taps, 2);
        }
    }
}

} // namespace
