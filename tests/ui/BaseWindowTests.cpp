/*
 * Checks the closing protocol that the victory and defeat windows share through BaseWindow. Init
 * shows a window, stores the owner's callback and wires the buttons; a close request starts the
 * animation and unwires the close buttons; the end of the animation runs the owner's callback and
 * then that of the asker. The tests drive these steps either by stepping the world through the
 * real animation or by calling OnCloseAnimationEnd directly. Callbacks write to a shared log,
 * whose content and order are then compared.
 */
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "support/HeadlessWorld.h"
#include "ui/DefeatWindow.h"
#include "ui/VictoryWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace handoff;

namespace {

// Windows built in code, with two close buttons each, and a log of what ran when.
class BaseWindowTests : public ::testing::Test {
protected:
    engine::Button& AddButton(engine::GameObject& parent, const std::string& name) {
        engine::GameObject& o = engine::GameObject::Create(name);
        o.GetTransform().SetParent(&parent.GetTransform(), false);
        return o.AddComponent<engine::Button>();
    }
    engine::Text& AddText(engine::GameObject& parent, const std::string& name) {
        engine::GameObject& o = engine::GameObject::Create(name);
        o.GetTransform().SetParent(&parent.GetTransform(), false);
        return o.AddComponent<engine::Text>();
    }
    // W has to offer the `animator` and `closeButtons` members. The window gets its references
    // here, before the caller can run Init on it.
    template <class W> W& MakeWindow(const std::string& name) {
        engine::GameObject& o = engine::GameObject::Create(name);
        // The controller the game's windows ship with.
        auto& animator = o.AddComponent<engine::Animator>();
        animator.SetController(engine::AnimatorController::Load("Prefabs/UI/Window.controller.json"));
        W& window = o.AddComponent<W>();
        window.animator = engine::Ref<engine::Animator>(animator);
        window.closeButtons = {AddButton(o, "CloseA"), AddButton(o, "CloseB")};
        return window;
    }
    VictoryWindow& MakeVictory() {
        VictoryWindow& w = MakeWindow<VictoryWindow>("Victory");
        w.claimBtn = AddButton(w.GetGameObject(), "Claim");
        w.dismissBtn = AddButton(w.GetGameObject(), "Dismiss");
        w.coinsLabel = AddText(w.GetGameObject(), "Coins");
        w.levelLabel = AddText(w.GetGameObject(), "Level");
        return w;
    }
    DefeatWindow& MakeDefeat() {
        DefeatWindow& w = MakeWindow<DefeatWindow>("Defeat");
        w.restartBtn = AddButton(w.GetGameObject(), "Restart");
        return w;
    }
    // Sums over both close buttons, so one listener on each gives 2.
    static int CloseListeners(const BaseWindow& w) {
        int n = 0;
        for (const auto& b : w.GetCloseButtons())
            n += b->onClick.ListenerCount();
        return n;
    }
    // `what` is copied into the action, but the log is reached through the fixture, so the action
    // must not outlive the test.
    BaseWindow::Action Note(std::string what) {
        return [this, what] { log.push_back(what); };
    }

    testing_support::HeadlessWorld world;
    std::vector<std::string> log;
};

TEST_F(BaseWindowTests, AWindowClosesOncePerShowingWhoeverAsks) {
    VictoryWindow& victory = MakeVictory();
    DefeatWindow& defeat = MakeDefeat();
    world.Step();

    struct Case {
        const char* what;
        BaseWindow* window;
        std::function<void()> show;
        std::vector<std::function<void()>> requests;
    };
    // Captures the reference by value, because the returned action runs long after the parameter
    // is gone. The result of Press is dropped, since the second press of a case may find nothing
    // to do.
    auto press = [](engine::Ref<engine::Button> b) { return [b] { b->Press(); }; };
    const Case cases[] = {
        {"victory: close button twice",
         &victory,
         [&] {
             victory.Init(VictoryWindow::Args([](BaseWindow::Action) {}, [] {}, 1, 1), Note("owner closed"));
         },
         {press(victory.closeButtons[0]), press(victory.closeButtons[0])}},
        {"victory: both close buttons",
         &victory,
         [&] {
             // The claim callback ignores the close action it is given, so here closing can come
             // just from the close buttons.
             victory.Init(VictoryWindow::Args([](BaseWindow::Action) {}, [] {}, 1, 1), Note("owner closed"));
         },
         {press(victory.closeButtons[0]), press(victory.closeButtons[1])}},
        {"victory: claim's close action, then a close button",
         &victory,
         [&] {
             // This claim callback runs its close action at once, so pressing Claim is itself the
             // first close request.
             victory.Init(VictoryWindow::Args([](BaseWindow::Action onSuccess) { onSuccess(); }, [] {}, 1, 1),
                          Note("owner closed"));
         },
         {press(victory.claimBtn), press(victory.closeButtons[1])}},
        {"defeat: restart, then a close button",
         &defeat,
         [&] { defeat.Init(DefeatWindow::Args([] {}), Note("owner closed")); },
         {press(defeat.restartBtn), press(defeat.closeButtons[0])}},
        {"defeat: two direct requests with their own callbacks",
         &defeat,
         [&] { defeat.Init(DefeatWindow::Args([] {}), Note("owner closed")); },
         {[&] { defeat.StartCloseAnim(Note("first asker")); },
          [&] { defeat.StartCloseAnim(Note("second asker")); }}},
    };
    // The cases reuse the two windows, so each also shows that a window can be shown again after a
    // finished close.
    for (const Case& c : cases) {
        log.clear();
        c.show();
        EXPECT_FALSE(c.window->IsClosingStarted()) << c.what;
        // Two even when the window was shown by an earlier case: the close before it removed the
        // old listeners, so they do not pile up.
        EXPECT_EQ(CloseListeners(*c.window), 2) << c.what;
        for (const auto& request : c.requests)
            request();
        EXPECT_TRUE(c.window->IsClosingStarted()) << c.what;
        EXPECT_EQ(CloseListeners(*c.window), 0) << c.what; // unwired during the animation
        // 20 frames of 1/60 s are about 0.33 s, well past the 12 frames that 0.2 s takes.
        world.Step(20);                                    // the 0.2 s close animation
        std::vector<std::string> expected{"owner closed"};
        // The word "direct" in a case's name decides what is expected, so renaming a case can
        // change its result. Only the first asker is listed, because the second request comes when
        // closing has already started.
        if (std::string(c.what).find("direct") != std::string::npos) expected.push_back("first asker");
        EXPECT_EQ(log, expected) << c.what;
        // Until its next Init the window's close buttons do nothing.
        EXPECT_EQ(CloseListeners(*c.window), 0) << c.what;
    }
}

// The world is not stepped here: the end of the animation is called by hand, so the order of the
// callbacks is tested apart from the animator's timing.
TEST_F(BaseWindowTests, TheAnimationEndRunsTheOwnerThenTheAskerOnce) {
    DefeatWindow& window = MakeDefeat();
    window.Init(DefeatWindow::Args(nullptr), Note("owner"));
    window.StartCloseAnim(Note("asker"));
    EXPECT_TRUE(window.animator->IsTriggerSet("Close"));
    EXPECT_TRUE(log.empty());
    window.OnCloseAnimationEnd();
    // A repeated end must find nothing left to run, or the log would hold four entries instead of
    // two.
    window.OnCloseAnimationEnd();
    EXPECT_EQ(log, (std::vector<std::string>{"owner", "asker"}));

    // The owner's callback set with SetOnCloseCallback, and none at all.
    log.clear();
    window.Init(DefeatWindow::Args(nullptr), nullptr);
    // Set after Init, which was given no owner callback, and before the close starts.
    window.SetOnCloseCallback(Note("replaced owner"));
    window.StartCloseAnim(nullptr);
    window.OnCloseAnimationEnd();
    EXPECT_EQ(log, std::vector<std::string>{"replaced owner"});
    log.clear();
    // With neither an owner nor an asker, the end of the animation has two absent callbacks to
    // pass over.
    window.Init(DefeatWindow::Args(nullptr), nullptr);
    window.StartCloseAnim(nullptr);
    EXPECT_NO_THROW(window.OnCloseAnimationEnd());
    EXPECT_TRUE(log.empty());
}

// The owner's callback runs Init while the first close is still being finished. Whatever the
// window resets at the end of a close must therefore be done before that callback runs, or it
// would wipe out the state and callback of the new showing.
TEST_F(BaseWindowTests, AnOwnerThatShowsTheWindowAgainFromItsCloseCallbackKeepsTheNewShowing) {
    VictoryWindow& window = MakeVictory();
    auto args = VictoryWindow::Args([](BaseWindow::Action onSuccess) { onSuccess(); }, [] {}, 1, 1);
    window.Init(args, [&] {
        log.push_back("closed first");
        window.Init(args, Note("closed second"));
    });
    window.StartCloseAnim(nullptr);
    window.OnCloseAnimationEnd();
    // The second Init has reset the flag, and the rest of the first close has not set it again.
    EXPECT_FALSE(window.IsClosingStarted());
    // The claim callback in `args` runs its close action at once, so this press starts the second
    // close.
    ASSERT_TRUE(window.claimBtn->Press());
    window.OnCloseAnimationEnd();
    EXPECT_EQ(log, (std::vector<std::string>{"closed first", "closed second"}));
}

TEST_F(BaseWindowTests, CloseButtonListenersAddUpAndTheMainButtonIsReplacedAtEachInit) {
    VictoryWindow& window = MakeVictory();
    int firstClaims = 0, secondClaims = 0;
    window.SetCloseButtonsListener(nullptr); // an absent action is allowed and does nothing
    window.Init(VictoryWindow::Args([&](BaseWindow::Action) { ++firstClaims; }, [] {}, 1, 1), nullptr);
    // Two buttons with two listeners each: one from the direct call above and one from Init.
    EXPECT_EQ(CloseListeners(window), 4);
    window.RemoveButtonsListeners();
    EXPECT_EQ(CloseListeners(window), 0);

    // With the earlier listeners removed, the new claim action must be the one that answers: the
    // press below leaves firstClaims at 0 and takes secondClaims to 1.
    window.Init(VictoryWindow::Args([&](BaseWindow::Action) { ++secondClaims; }, [] {}, 1, 1), nullptr);
    EXPECT_EQ(window.claimBtn->onClick.ListenerCount(), 1);
    window.claimBtn->Press();
    EXPECT_EQ(firstClaims, 0);
    EXPECT_EQ(secondClaims, 1);
    // The claim listener stays through the close animation (it ignores later presses).
    window.StartCloseAnim(nullptr);
    EXPECT_EQ(window.claimBtn->onClick.ListenerCount(), 1);
    // The dismiss button has no behaviour.
    EXPECT_EQ(window.dismissBtn->onClick.ListenerCount(), 0);
}

TEST_F(BaseWindowTests, TheCloseActionIsOneObjectPerShowing) {
    VictoryWindow& window = MakeVictory();
    std::vector<BaseWindow::Action> actions;
    // The action is kept instead of run, as a claim that completes later would do, so the test can
    // call it after the press has returned.
    window.Init(VictoryWindow::Args([&](BaseWindow::Action a) { actions.push_back(a); }, [] {}, 1, 1),
                Note("owner"));
    window.claimBtn->Press();
    ASSERT_EQ(actions.size(), 1u);
    // Running the action more than once closes once.
    actions[0]();
    actions[0]();
    // Two runs of the action and one end of the animation must leave a single "owner" in the log.
    window.OnCloseAnimationEnd();
    EXPECT_EQ(log, std::vector<std::string>{"owner"});
}

} // namespace
