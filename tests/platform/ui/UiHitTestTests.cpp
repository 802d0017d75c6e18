/*
 * Checks which button answers a tap, and when, by recording clicks and game taps in one shared
 * list and comparing that list as a whole. A tap is written into the world's pending input and
 * resolved against the UI when the frame runs; components then see it in Update, and the click
 * reaches the button's listeners after that. Pressing a button by name is a second path, which
 * calls the listeners directly without pointer input or a frame.
 */
#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/UiTestTree.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using ui_test::AddButton;

namespace {

// Shared by button listeners and components so that the order between a game tap and a click can
// be checked, not just that both happened.
std::vector<std::string> events;

// Reads the game's tap every frame, as the level controller does.
class TapReader : public Component {
    ENGINE_COMPONENT(TapReader)
public:
    // Counts over the whole test, unlike the event list, which is cleared between taps.
    int gameTaps = 0;

protected:
    void Update() override {
        if (UiSystem::GameTapThisFrame()) {
            ++gameTaps;
            events.push_back("game tap");
        }
    }
};

class UiHitTestTests : public ::testing::Test {
protected:
    // The list is global and outlives the fixture, so entries from an earlier test would otherwise
    // show up here.
    void SetUp() override { events.clear(); }

    // Taps the primary pointer at a screen point in the next frame and runs that frame.
    void TapAndStep(glm::vec2 point, bool space = false) {
        // The input must be filled in before Step, since the frame run by that call is the one
        // that reads it.
        InputFrame& in = world.World().PendingInput();
        in.pointerPressed = true;
        in.pointerPosition = point;
        // Written on every call, also when false, so a tap without Space states that the key is
        // up.
        in.keyPressed[static_cast<int>(Key::Space)] = space;
        world.Step();
    }
    // Taps at `point` and expects the button named `clicked` alone to answer (none when null).
    void ExpectTapAnswers(glm::vec2 point, const char* clicked, const char* what) {
        events.clear();
        TapAndStep(point);
        // The whole list is compared, so a second button answering, or one button answering twice,
        // fails as well as a missing click.
        const std::vector<std::string> expected = clicked ? std::vector<std::string>{clicked} : std::vector<std::string>{};
        EXPECT_EQ(events, expected) << what;
    }
    // Hands back the same button so that it can wrap AddButton. The listener holds its own copy of
    // the name, because the local string is gone by the time a click comes.
    static Button& Recorded(Button& b) {
        std::string name = b.GetGameObject().Name();
        b.onClick.AddListener([name] { events.push_back(name); });
        return b;
    }

    testing_support::HeadlessWorld world;
};

TEST_F(UiHitTestTests, TheTopmostButtonUnderThePointGetsTheClick) {
    Canvas& low = ui_test::AddCanvas("Low", 0);
    Canvas& high = ui_test::AddCanvas("High", 5);
    // Created after the high canvas but below it: the sort order decides, not the creation.
    Canvas& late = ui_test::AddCanvas("Late", 0);
    // The position is the button's centre: 400 units wide around 540 covers x from 340 up to but
    // not including 740. The smaller button above it covers 440 to 640, so x = 380 hits only this
    // one.
    Recorded(AddButton(low.GetGameObject(), "Under", {540, 960}, {400, 400}));
    Button& over = Recorded(AddButton(low.GetGameObject(), "Over", {540, 960}, {200, 200}));
    Recorded(AddButton(high.GetGameObject(), "HighCorner", {100, 100}, {200, 200}));
    Recorded(AddButton(late.GetGameObject(), "LateCorner", {100, 100}, {200, 200}));
    Button& parent = Recorded(AddButton(low.GetGameObject(), "Parent", {540, 1600}, {400, 200}));
    // Positioned from the parent's lower-left corner: (200, 100) is the middle of a 400 by 200
    // parent, which puts the child at (540, 1600) on the canvas.
    Recorded(AddButton(parent.GetGameObject(), "Child", {200, 100}, {100, 100}));
    world.Step();

    struct Case {
        const char* what;
        glm::vec2 point;
        const char* clicked; // nullptr: nothing
    };
    const Case cases[] = {
        {"later sibling over earlier", {540, 960}, "Over"},
        {"only the lower one there", {380, 960}, "Under"},
        {"higher sort order wins", {100, 100}, "HighCorner"},
        {"child over its parent", {540, 1600}, "Child"},
        {"parent around its child", {400, 1600}, "Parent"},
        {"half-open rectangle: right edge is outside", {740, 960}, nullptr},
        {"nothing there", {1000, 1800}, nullptr},
    };
    for (const Case& c : cases) {
        ExpectTapAnswers(c.point, c.clicked, c.what);
    }

    // A hidden button is not there at all; one that ignores taps still covers what is under it.
    struct Blocked {
        const char* what;
        // The reset undoes the set after the tap, so each case starts again from a fully working
        // top button.
        std::function<void()> set, reset;
        const char* clicked;
    };
    // The first two cases let the tap fall through to the button below. The third swallows it: the
    // top button is hit but does not click, so nobody answers.
    const Blocked blocked[] = {
        {"inactive top button", [&] { over.GetGameObject().SetActive(false); },
         [&] { over.GetGameObject().SetActive(true); }, "Under"},
        {"disabled top button component", [&] { over.SetEnabled(false); }, [&] { over.SetEnabled(true); },
         "Under"},
        {"non-interactable top button", [&] { over.SetInteractable(false); },
         [&] { over.SetInteractable(true); }, nullptr},
    };
    for (const Blocked& b : blocked) {
        b.set();
        ExpectTapAnswers({540, 960}, b.clicked, b.what);
        b.reset();
    }
}

TEST_F(UiHitTestTests, CanvasGroupsAndImagesDecideWhatTakesTaps) {
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    GameObject& root = canvas.GetGameObject();
    Recorded(AddButton(root, "Under", {540, 960}, {400, 400}));
    // Anchored to the parent's corners with no size change, the window fills the canvas, and
    // positions inside it match those on the root.
    GameObject& window = ui_test::AddRect(root, "Window", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& group = window.AddComponent<CanvasGroup>();
    Recorded(AddButton(window, "Claim", {540, 960}, {200, 200}));
    // Created after the window, so it lies on top of the button. It covers x from 490 to 590,
    // which leaves 620 on the button but beside the image.
    auto& blocker = ui_test::AddRect(root, "Blocker", {0, 0}, {0, 0}, {0.5f, 0.5f}, {540, 960}, {100, 100})
                        .AddComponent<Image>();
    world.Step();

    struct Case {
        const char* what;
        float alpha;
        bool interactable, blocks, blockerTakesTaps;
        glm::vec2 point;
        const char* clicked;
    };
    // Only blocksRaycasts decides whether the group's contents catch a tap. Alpha has no say in
    // it, and interactable decides whether a caught tap becomes a click.
    const Case cases[] = {
        {"plain", 1, true, true, false, {540, 960}, "Claim"},
        {"faded out still takes taps", 0, true, true, false, {540, 960}, "Claim"},
        {"group not interactable: covered, not clicked", 1, false, true, false, {540, 960}, nullptr},
        {"group lets taps through", 1, true, false, false, {540, 960}, "Under"},
        {"raycast-target image over the button", 1, true, true, true, {540, 960}, nullptr},
        {"around the image", 1, true, true, true, {620, 960}, "Claim"},
    };
    // All four settings are written in each case, so none carries over from the case before.
    for (const Case& c : cases) {
        group.alpha = c.alpha;
        group.interactable = c.interactable;
        group.blocksRaycasts = c.blocks;
        blocker.raycastTarget = c.blockerTakesTaps;
        ExpectTapAnswers(c.point, c.clicked, c.what);
    }
}

TEST_F(UiHitTestTests, ATapOnTheUiIsNotAGameTap) {
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    Button& claim = Recorded(AddButton(canvas.GetGameObject(), "Claim", {540, 960}, {200, 200}));
    auto& reader = GameObject::Create("Reader").AddComponent<TapReader>();
    world.Step();

    struct Case {
        const char* what;
        glm::vec2 point;
        bool space;
        std::vector<std::string> expected;
    };
    // Space counts as a game tap even when the pointer press lands on a button, so that case
    // expects both events.
    const Case cases[] = {
        // The reader's frame hook sees the tap first; the click comes after the frame hooks.
        {"off the UI", {100, 100}, false, {"game tap"}},
        {"on the button", {540, 960}, false, {"Claim"}},
        {"Space with a press on the button", {540, 960}, true, {"game tap", "Claim"}},
    };
    for (const Case& c : cases) {
        events.clear();
        TapAndStep(c.point, c.space);
        EXPECT_EQ(events, c.expected) << c.what;
    }

    // A non-interactable button still keeps the tap from the game.
    claim.SetInteractable(false);
    events.clear();
    TapAndStep({540, 960});
    EXPECT_TRUE(events.empty());
    // One from the tap off the UI and one from Space. The two plain taps on the button, working
    // and non-interactable, add none.
    EXPECT_EQ(reader.gameTaps, 2);
}

// Hides a button during the frame hooks, after the tap was resolved.
class Hider : public Component {
    ENGINE_COMPONENT(Hider)
public:
    Ref<GameObject> target;

protected:
    void Update() override {
        // Waits for a frame in which the UI took the tap. Hiding the button any earlier would make
        // the tap miss it, and delivery would not be tested at all.
        if (UiSystem::Current().PointerTakenThisFrame()) target->SetActive(false);
    }
};

TEST_F(UiHitTestTests, AButtonHiddenBeforeTheClickIsDeliveredGetsNone) {
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    Button& claim = Recorded(AddButton(canvas.GetGameObject(), "Claim", {540, 960}, {200, 200}));
    GameObject::Create("Hider").AddComponent<Hider>().target = Ref<GameObject>(claim.GetGameObject());
    // A frame without a tap leaves the button visible, so it is there to be hit in the next one.
    world.Step();
    TapAndStep({540, 960});
    EXPECT_TRUE(events.empty());
    // Shows that the hider really acted, which means the tap had been taken. An empty list alone
    // could also come from a tap that hit nothing.
    EXPECT_FALSE(claim.GetGameObject().ActiveSelf());
}

TEST_F(UiHitTestTests, PressByNameFindsTheActiveInteractableButton) {
    LogCapture log;
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    GameObject& root = canvas.GetGameObject();
    // Shares its name with the button below and is created first, so a lookup that took the first
    // match without checking its state would pick this one.
    Button& hidden = Recorded(AddButton(root, "ClaimButton", {100, 100}, {10, 10}));
    hidden.onClick.AddListener([] { events.push_back("hidden one"); });
    hidden.GetGameObject().SetActive(false);
    Button& shown = AddButton(root, "ClaimButton", {200, 200}, {10, 10});
    shown.onClick.AddListener([] { events.push_back("shown one"); });
    Button& restart = Recorded(AddButton(root, "RestartButton", {300, 300}, {10, 10}));
    GameObject& group = ui_test::AddRect(root, "Group", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Recorded(AddButton(group, "Grouped", {400, 400}, {10, 10}));
    // The button inside the group stays interactable itself; it is the group above it that must
    // make the press by name fail.
    group.AddComponent<CanvasGroup>().interactable = false;
    world.Step();

    // The listeners run inside the call, so the results are checked without stepping the world.
    EXPECT_TRUE(UiSystem::PressButton("ClaimButton"));
    EXPECT_EQ(events, std::vector<std::string>{"shown one"});
    EXPECT_EQ(shown.LastPressedFrame(), world.Frame());

    events.clear();
    restart.SetInteractable(false);
    EXPECT_FALSE(UiSystem::PressButton("RestartButton"));
    EXPECT_FALSE(UiSystem::PressButton("Grouped"));
    EXPECT_FALSE(UiSystem::PressButton("NoSuchButton"));
    EXPECT_TRUE(events.empty());
    // Finding is looser than pressing: the button is returned although it is not interactable and
    // PressButton has just refused it.
    EXPECT_EQ(UiSystem::Current().FindButton("RestartButton"), &restart);

    // A button registers again when it comes back.
    hidden.GetGameObject().SetActive(true);
    shown.GetGameObject().SetActive(false);
    EXPECT_TRUE(UiSystem::PressButton("ClaimButton"));
    // Both listeners of the returning button answer, in the order they were added: the recorder
    // first, then the extra one.
    EXPECT_EQ(events, (std::vector<std::string>{"ClaimButton", "hidden one"}));

    // Destroyed buttons are gone for good.
    Destroy(hidden.GetGameObject());
    world.Step();
    EXPECT_FALSE(UiSystem::PressButton("ClaimButton"));
}

TEST_F(UiHitTestTests, ListenersAreRemovedAllAtOnceAndRewiringWaitsForTheNextClick) {
    LogCapture log;
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    Button& button = AddButton(canvas.GetGameObject(), "Close", {540, 960}, {200, 200});
    int first = 0, second = 0, third = 0;
    // Changes the listener list while that list is being called. The click in progress must still
    // reach the second listener, and the new one must wait.
    button.onClick.AddListener([&] {
        ++first;
        // A window that closes unwires its buttons from inside the click.
        button.onClick.RemoveAllListeners();
        button.onClick.AddListener([&] { ++third; });
    });
    button.onClick.AddListener([&] {
        ++second;
        throw std::runtime_error("listener failed");
    });
    // AddListener returns an id with which this one listener can be taken out again, leaving the
    // other two in place.
    const int removable = button.onClick.AddListener([&] { events.push_back("removable"); });
    button.onClick.RemoveListener(removable);
    world.Step();

    // ASSERT, because the counts below mean nothing if the press did not go through.
    ASSERT_TRUE(UiSystem::PressButton("Close"));
    // The click reached the listeners it began with; the failing one was logged, not fatal.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.Contains("listener failed"));
    // Only the listener added during the click is left; the two it replaced are gone.
    EXPECT_EQ(button.onClick.ListenerCount(), 1);

    // Uses the pointer path this time: the rewired listener answers the next click, and the
    // removed first one stays at its old count.
    TapAndStep({540, 960});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(third, 1);

    button.onClick.RemoveAllListeners();
    EXPECT_EQ(button.onClick.ListenerCount(), 0);
    // With no listeners left the tap still lands on the button, but no count changes.
    TapAndStep({540, 960});
    EXPECT_EQ(third, 1);
}

} // namespace
