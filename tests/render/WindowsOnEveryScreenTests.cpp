// The HUD and its windows on screens from a small phone to an ultra-wide desktop window,
// portrait and landscape, as drawn: each window's panel and main button lie inside the
// screen and the button takes a press at its place; the HUD's level label and coin pill are
// inside the screen and clear of each other. (A landscape window once cut the windows off:
// the canvas scaled by the width only.)
#include "game/SkinCatalogue.h"
#include "platform/core/GameObject.h"
#include "platform/render/Renderer.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"
#include "support/TempDirectory.h"
#include "ui/MainUI.h"
#include "ui/ShopTile.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace render_testing;

namespace {

// Edges may touch, and the inner rectangle may stick out by up to half a pixel on each side:
// against a screen starting at x = 0, a panel starting at -0.4 passes and one at -0.6 fails.
bool Inside(const engine::UiRect& inner, const engine::UiRect& outer) {
    constexpr float kSlack = 0.5f; // rounding of the layout
    return inner.min.x >= outer.min.x - kSlack && inner.min.y >= outer.min.y - kSlack &&
           inner.max.x <= outer.max.x + kSlack && inner.max.y <= outer.max.y + kSlack;
}

// The lower corner first, then the upper one, so that a failed expectation shows which edge is
// out.
std::string Describe(const engine::UiRect& r) {
    return "(" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + ")-(" + std::to_string(r.max.x) + ", " +
           std::to_string(r.max.y) + ")";
}

// The object must carry a RectTransform, as the result of the lookup is used unchecked. The
// rectangle is in screen pixels, so the tests compare it with the screen size and use its centre
// to pick a pixel.
engine::UiRect RectOf(engine::GameObject& object) {
    return object.GetComponent<engine::RectTransform>()->ScreenRect();
}

// Each test gets its own fixture object, hence its own temporary directory and store: choices or
// coins saved by one test do not reach the next.
class WindowsOnEveryScreenTests : public RenderFixture {
protected:
    // The HUD over a course, initialised; the settings window reads the player's choices from
    // the store, so one is bound for the test. Null when the prefab does not load.
    handoff::MainUI* MakeHud() {
        engine::PlayerPrefs::Bind(&store);
        TestCourse::Build(true);
        engine::GameObject* root = engine::Instantiate("Prefabs/UI/MainUI");
        if (!root) return nullptr;
        handoff::MainUI* hud = root->GetComponent<handoff::MainUI>();
        // One frame passes between creating the HUD and Init.
        Draw();
        hud->Init();
        return hud;
    }
    // The binding is a plain pointer to the member `store`, which dies with the fixture after
    // TearDown, so it is cleared here. This also runs when a fatal assertion has ended the test
    // early.
    void TearDown() override {
        engine::PlayerPrefs::Bind(nullptr);
        RenderFixture::TearDown();
    }

    // The order of these two members matters: the store's path is built from `data`, and on
    // destruction the store goes first, while its directory still exists.
    handoff::testing::TempDirectory data;
    engine::KeyValueStore store{data.Path() / engine::KeyValueStore::DefaultFileName};
};

// One HUD goes through all the sizes without being rebuilt. In each round the level label and the
// coin pill are measured first, then they are hidden and the three windows are opened, measured
// and closed in turn.
TEST_F(WindowsOnEveryScreenTests, WindowsAndHudAreWholeFromPhoneToUltraWide) {
    // Width to height runs from about 0.46 (1080x2340) to about 2.37 (2560x1080). The order mixes
    // growing and shrinking, portrait and landscape, so a layout kept from the previous size would
    // show up.
    struct Size {
        int width, height;
    } sizes[] = {{540, 960}, {1080, 2340}, {1280, 720}, {2560, 1080}, {360, 640}, {1920, 1080}};
    handoff::MainUI* made = MakeHud();
    ASSERT_NE(made, nullptr);
    handoff::MainUI& hud = *made;
    // Large numbers on purpose: a five-digit level and a seven-digit coin count put the gap
    // between the two under strain.
    hud.SetCurrentLevelName(12345);
    hud.DrawCoinsCount(1234567);

    // The window and the button are looked up anew at each call, not held. The lambdas spell out
    // their reference return types because without them a lambda returns by value, and the test
    // would then not be handling the HUD's own objects.
    struct Window {
        const char* name;
        std::function<handoff::BaseWindow&()> window;
        std::function<engine::Button&()> button;
        std::function<void()> show;
    } windows[] = {
        {"victory", [&]() -> handoff::BaseWindow& { return *hud.victoryWindow; },
         [&]() -> engine::Button& { return *hud.victoryWindow->claimBtn; },
         [&] { hud.ShowVictoryWindow(handoff::VictoryWindow::Args([](handoff::BaseWindow::Action) {}, [] {}, 25, 12345)); }},
        {"defeat", [&]() -> handoff::BaseWindow& { return *hud.defeatWindow; },
         [&]() -> engine::Button& { return *hud.defeatWindow->restartBtn; },
         [&] { hud.ShowDefeatWindow(handoff::DefeatWindow::Args([] {})); }},
        {"settings", [&]() -> handoff::BaseWindow& { return *hud.settingsWindow; },
         [&]() -> engine::Button& { return *hud.settingsWindow->GetCloseButtons().front(); },
         [&] { hud.ShowSettingsWindow(); }},
    };
    for (const Size& size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        Resize(size.width, size.height);
        hud.SetLevelSceneUiActive(true);
        // The rectangles are read only after a frame at the new size, so picture and layout belong
        // together.
        const Picture playing = Draw();
        playing.SaveForInspection("hud-" + name);
        const engine::UiRect screen{{0.0f, 0.0f}, {static_cast<float>(size.width), static_cast<float>(size.height)}};
        engine::Transform* level = hud.GetTransform().Find("SafeArea/MainScreenUi/LevelNum");
        engine::Transform* coins = hud.GetTransform().Find("SafeArea/MainScreenUi/Coins");
        ASSERT_TRUE(level && coins);
        const engine::UiRect levelRect = RectOf(level->GetGameObject()), coinsRect = RectOf(coins->GetGameObject());
        EXPECT_TRUE(Inside(levelRect, screen)) << Describe(levelRect);
        EXPECT_TRUE(Inside(coinsRect, screen)) << Describe(coinsRect);
        // Only the horizontal order counts: a pill placed below the label but overlapping it in x
        // would fail too.
        EXPECT_LT(levelRect.max.x, coinsRect.min.x) << "the level label ends before the coin pill";

        hud.SetLevelSceneUiActive(false);
        // The picture without label, pill or window, against which each window's button is
        // compared below. One picture serves all three windows because each is closed again before
        // the next opens.
        const Picture empty = Draw();
        for (const Window& w : windows) {
            SCOPED_TRACE(w.name);
            w.show();
            // Without these frames the rectangles would be those of a window still on its way to
            // its final place.
            for (int i = 0; i < 30; ++i)
                Draw(); // the opening animation
            const Picture shown = Draw();
            shown.SaveForInspection(std::string("window-") + w.name + "-" + name);
            engine::Transform* panel = w.window().GetTransform().Find("Panel");
            ASSERT_NE(panel, nullptr);
            const engine::UiRect panelRect = RectOf(panel->GetGameObject());
            const engine::UiRect buttonRect = RectOf(w.button().GetGameObject());
            EXPECT_TRUE(Inside(panelRect, screen)) << "panel " << Describe(panelRect);
            // The panel was just checked against the screen, so a button inside the panel is on
            // the screen as well, give or take the slack of both checks.
            EXPECT_TRUE(Inside(buttonRect, panelRect)) << "button " << Describe(buttonRect);
            // The limit follows the shorter side: 28.8 pixels at 360x640, 86.4 at 2560x1080.
            EXPECT_GT(buttonRect.Width(), 0.08f * std::min(size.width, size.height)) << "big enough to press";
            // Drawn where the layout says, and pressed there.
            const glm::vec2 centre = buttonRect.Center();
            // The layout's coordinates go into the picture as they are, with no turning over of y
            // such as a pointer position counted from the top-left corner needs.
            const glm::ivec4 drawn = shown.At(static_cast<int>(centre.x), static_cast<int>(centre.y));
            const glm::ivec4 under = empty.At(static_cast<int>(centre.x), static_cast<int>(centre.y));
            // The difference per channel. One channel changing by more than 40 is enough: from
            // (30, 60, 200) to (33, 150, 243) the differences are 3, 90 and 43, so 90 decides.
            // Alpha is left out.
            const glm::ivec4 d = glm::abs(drawn - under);
            EXPECT_GT(std::max({d.r, d.g, d.b}), 40) << "the button is drawn at its place";
            // Compares addresses, so a press landing on another button, or on none, fails even if
            // the right button is visible.
            EXPECT_EQ(engine::UiSystem::Current().Raycast(centre).button, &w.button());
            w.window().StartCloseAnim(nullptr);
            for (int i = 0; i < 30; ++i)
                Draw();
            // Fatal, because a window left open would lie over the next one and make the `empty`
            // picture wrong for it.
            ASSERT_FALSE(w.window().GetGameObject().ActiveSelf());
        }
    }
}

// When the win's save fails the victory window carries its most parts at once: the level, the
// reason, the coins, the x2 offer and "Save again". None may lie over another (the reason once
// sat under the x2 button and could not be read).
TEST_F(WindowsOnEveryScreenTests, TheVictoryWindowsPartsStayApartWhenTheSaveFailed) {
    handoff::MainUI* made = MakeHud();
    ASSERT_NE(made, nullptr);
    handoff::MainUI& hud = *made;
    // A narrow portrait screen and an ultra-wide one stand for the two extremes of shape.
    for (const glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(2560, 1080)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        Resize(size.x, size.y);
        hud.SetLevelSceneUiActive(false);
        hud.ShowVictoryWindow(handoff::VictoryWindow::Args([](handoff::BaseWindow::Action) {}, [] {}, 25, 7));
        handoff::VictoryWindow& window = *hud.victoryWindow;
        // Set before the opening frames, so that both the picture and the rectangles include the
        // reason.
        window.ShowNotSaved("Progress not saved: the disk is full.");
        for (int i = 0; i < 30; ++i)
            Draw(); // the opening animation
        Draw().SaveForInspection("window-victory-not-saved-" + std::to_string(size.x) + "x" + std::to_string(size.y));
        struct Part {
            const char* name;
            engine::UiRect rect;
        };
        engine::Transform* panel = window.GetTransform().Find("Panel");
        ASSERT_NE(panel, nullptr);
        std::vector<Part> parts;
        for (const char* name : {"LevelLabel", "SaveStatus", "Reward", "DoubleButton", "ClaimButton"}) {
            engine::Transform* part = panel->Find(name);
            ASSERT_NE(part, nullptr) << name;
            parts.push_back({name, RectOf(part->GetGameObject())});
        }
        // A hidden label could still have a rectangle, and keeping that apart from the others
        // would prove nothing.
        ASSERT_TRUE(window.saveStatusLabel->GetGameObject().ActiveSelf()) << "the reason is shown";
        const engine::UiRect panelRect = RectOf(panel->GetGameObject());
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(Inside(parts[i].rect, panelRect)) << parts[i].name << " " << Describe(parts[i].rect);
            // Starting at i + 1 takes each pair once and never compares a part with itself: five
            // parts give ten pairs.
            for (size_t j = i + 1; j < parts.size(); ++j) {
                const engine::UiRect& a = parts[i].rect;
                const engine::UiRect& b = parts[j].rect;
                // Two rectangles overlap only if they do so in both x and y. The comparisons are
                // strict, so touching is allowed: with one part ending at x = 50 and another
                // starting there, 50 < 50 is false. Unlike Inside, there is no slack.
                const bool overlap = a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
                EXPECT_FALSE(overlap) << parts[i].name << " " << Describe(a) << " lies over " << parts[j].name << " "
                                      << Describe(b);
            }
        }
        // Closed again so that the next size starts with the window opening afresh.
        window.StartCloseAnim(nullptr);
        for (int i = 0; i < 30; ++i)
            Draw();
    }
}

// The shop at its most crowded: a skin chosen, so the buy button and the status line are up,
// on both pages. Every tile, its drawing and its labels lie inside the panel, and no part lies
// over another.
TEST_F(WindowsOnEveryScreenTests, TheShopsTilesAndButtonsStayInsideItsPanelAndApart) {
    handoff::MainUI* made = MakeHud();
    ASSERT_NE(made, nullptr);
    handoff::MainUI& hud = *made;
    handoff::ShopWindow& shop = *hud.shopWindow;
    // Three sizes by two pages make six rounds, all on the same shop window, each one opening and
    // closing it.
    for (const glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(360, 640), glm::ivec2(1920, 1080)}) {
        for (const handoff::SkinKind kind : {handoff::SkinKind::Ball, handoff::SkinKind::Kit}) {
            const std::string name = std::to_string(size.x) + "x" + std::to_string(size.y) +
                                     (kind == handoff::SkinKind::Ball ? "-balls" : "-kits");
            SCOPED_TRACE(name);
            Resize(size.x, size.y);
            hud.SetLevelSceneUiActive(false);
            // Taken anew in each round, while the shop is closed, since a picture from another
            // size could not be compared pixel by pixel.
            const Picture empty = Draw();
            hud.ShowShopWindow();
            shop.ShowPage(kind);
            const std::vector<const handoff::Skin*> skins = handoff::SkinsOfKind(kind);
            // Pressed by its id, not by a position on the screen; whether the tile can be reached
            // at its place is checked separately below.
            engine::UiSystem::PressButton(skins.back()->id); // a skin for sale: the buy button shows
            for (int i = 0; i < 30; ++i)
                Draw(); // the opening animation
            const Picture shown = Draw();
            shown.SaveForInspection("window-shop-" + name);
            // Stops the round if the press did not choose the skin, as the buy button and the
            // status line measured below depend on that choice.
            ASSERT_EQ(shop.Chosen(), skins.back());
            // Each button drawn where the layout says, and pressed there.
            std::vector<engine::Button*> buttons = {shop.ballsTab.Get(), shop.kitsTab.Get(), shop.buyButton.Get(),
                                                    shop.GetCloseButtons().front().Get()};
            // The shown page's tiles join the four fixed buttons, so each of them must also be
            // visible and take a press at its centre.
            for (const handoff::Skin* skin : skins)
                buttons.push_back(shop.TileOf(skin->id)->GetButton());
            for (engine::Button* button : buttons) {
                const glm::vec2 centre = RectOf(button->GetGameObject()).Center();
                const glm::ivec4 d = glm::abs(shown.At(static_cast<int>(centre.x), static_cast<int>(centre.y)) -
                                              empty.At(static_cast<int>(centre.x), static_cast<int>(centre.y)));
                EXPECT_GT(std::max({d.r, d.g, d.b}), 40) << button->GetGameObject().Name() << " is drawn at its place";
                EXPECT_EQ(engine::UiSystem::Current().Raycast(centre).button, button) << button->GetGameObject().Name();
            }
            engine::Transform* panel = shop.GetTransform().Find("Panel");
            ASSERT_NE(panel, nullptr);
            const engine::UiRect panelRect = RectOf(panel->GetGameObject());
            const engine::UiRect screen{{0.0f, 0.0f}, {static_cast<float>(size.x), static_cast<float>(size.y)}};
            EXPECT_TRUE(Inside(panelRect, screen)) << "panel " << Describe(panelRect);
            struct Part {
                std::string name;
                engine::UiRect rect;
            };
            std::vector<Part> parts;
            for (const char* part : {"Title", "Coins", "BallsTab", "KitsTab", "Status", "BuyButton", "ShopCloseButton"}) {
                engine::Transform* found = panel->Find(part);
                ASSERT_NE(found, nullptr) << part;
                // Each part must be up before its rectangle counts.
                ASSERT_TRUE(found->GetGameObject().ActiveInHierarchy()) << part;
                parts.push_back({part, RectOf(found->GetGameObject())});
            }
            for (const handoff::Skin* skin : skins) {
                handoff::ShopTile* tile = shop.TileOf(skin->id);
                ASSERT_NE(tile, nullptr) << skin->id;
                ASSERT_TRUE(tile->GetGameObject().ActiveInHierarchy()) << skin->id;
                const engine::UiRect tileRect = RectOf(tile->GetGameObject());
                // The tiles go into the same list as the fixed parts, so the loop at the end
                // compares tile with tile as well as tile with button. With four skins on a page
                // that would be 7 + 4 = 11 parts and 55 pairs.
                parts.push_back({std::string(skin->id), tileRect});
                // The drawing and the labels inside the tile and apart from each other.
                std::vector<Part> inner;
                // The drawing's name depends on the page: a ball tile has a "BallPreview", a kit
                // tile a "KitPreview".
                for (const char* part : {kind == handoff::SkinKind::Ball ? "BallPreview" : "KitPreview", "Name", "State"})
                    inner.push_back({part, RectOf(tile->GetTransform().Find(part)->GetGameObject())});
                // This label counts only when it is up, so a tile has three inner parts, or four
                // with it.
                if (tile->missingLabel->GetGameObject().ActiveSelf())
                    inner.push_back({"Missing", RectOf(tile->missingLabel->GetGameObject())});
                for (size_t i = 0; i < inner.size(); ++i) {
                    // The checks form a chain: labels inside the tile, the tile inside the panel,
                    // the panel inside the screen.
                    EXPECT_TRUE(Inside(inner[i].rect, tileRect)) << skin->id << " " << inner[i].name;
                    for (size_t j = i + 1; j < inner.size(); ++j) {
                        const engine::UiRect& a = inner[i].rect;
                        const engine::UiRect& b = inner[j].rect;
                        EXPECT_FALSE(a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y)
                            << skin->id << ": " << inner[i].name << " lies over " << inner[j].name;
                    }
                }
                EXPECT_GT(tileRect.Width(), 0.08f * std::min(size.x, size.y)) << skin->id << " big enough to press";
            }
            for (size_t i = 0; i < parts.size(); ++i) {
                EXPECT_TRUE(Inside(parts[i].rect, panelRect)) << parts[i].name << " " << Describe(parts[i].rect);
                for (size_t j = i + 1; j < parts.size(); ++j) {
                    const engine::UiRect& a = parts[i].rect;
                    const engine::UiRect& b = parts[j].rect;
                    EXPECT_FALSE(a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y)
                        << parts[i].name << " " << Describe(a) << " lies over " << parts[j].name << " " << Describe(b);
                }
            }
            shop.StartCloseAnim(nullptr);
            for (int i = 0; i < 30; ++i)
                Draw();
            // The next round draws its `empty` picture first; a shop still open would be in that
            // one too, and the differences at the buttons would shrink.
            ASSERT_FALSE(shop.GetGameObject().ActiveSelf());
        }
    }
}

} // namespace
