#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/UiTestTree.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

using namespace engine;
using ui_test::AddRect;

namespace {

void ExpectRect(const UiRect& r, glm::vec2 min, glm::vec2 max, const std::string& what) {
    constexpr float kTolerance = 0.01f;
    EXPECT_NEAR(r.min.x, min.x, kTolerance) << what;
    EXPECT_NEAR(r.min.y, min.y, kTolerance) << what;
    EXPECT_NEAR(r.max.x, max.x, kTolerance) << what;
    EXPECT_NEAR(r.max.y, max.y, kTolerance) << what;
}

class UiLayoutTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
};

TEST_F(UiLayoutTests, CanvasScalesFromThePortraitReference) {
    struct Case {
        const char* what;
        glm::vec2 screen;
        float match;
        float scale;
        glm::vec2 size;
    };
    const Case cases[] = {
        {"reference screen", {1080, 1920}, 0.0f, 1.0f, {1080, 1920}},
        {"half-size 9:16, width", {540, 960}, 0.0f, 0.5f, {1080, 1920}},
        {"half-size 9:16, height", {540, 960}, 1.0f, 0.5f, {1080, 1920}},
        {"9:21 matching width keeps 1080 units across", {1080, 2520}, 0.0f, 1.0f, {1080, 2520}},
        {"9:21 matching height keeps 1920 units up", {1080, 2520}, 1.0f, 1.3125f, {1080 / 1.3125f, 1920}},
        {"9:21 at 1440 wide, width", {1440, 3360}, 0.0f, 1440.0f / 1080.0f, {1080, 2520}},
        // Twice as wide and half as high blend to 1 on a log scale (a linear blend gives 1.25).
        {"log blend halfway", {2160, 960}, 0.5f, 1.0f, {2160, 960}},
    };
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    for (const Case& c : cases) {
        UiSystem::Current().SetScreenSize(c.screen);
        canvas.matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas.ScaleFactor(), c.scale, 1e-4f) << c.what;
        EXPECT_NEAR(canvas.Size().x, c.size.x, 0.01f) << c.what;
        EXPECT_NEAR(canvas.Size().y, c.size.y, 0.01f) << c.what;
    }
}

// Expand keeps the whole portrait reference on the screen at any shape: the smaller ratio
// wins and the canvas grows the other way (a landscape window gains room at the sides).
TEST_F(UiLayoutTests, AnExpandingCanvasKeepsTheWholeReferenceOnScreen) {
    struct Case {
        glm::vec2 screen;
        float scale;
        glm::vec2 size;
    };
    const Case cases[] = {
        {{540, 960}, 0.5f, {1080, 1920}},                   // 9:16, as the reference
        {{1080, 2340}, 1.0f, {1080, 2340}},                 // taller: the width decides
        {{1280, 720}, 0.375f, {1280 / 0.375f, 1920}},       // landscape: the height decides
        {{2560, 1080}, 0.5625f, {2560 / 0.5625f, 1920}},    // ultra-wide
        {{360, 640}, 1.0f / 3.0f, {1080, 1920}},            // the smallest phone
    };
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    canvas.screenMatchMode = Canvas::ScreenMatchMode::Expand;
    for (const Case& c : cases) {
        UiSystem::Current().SetScreenSize(c.screen);
        EXPECT_NEAR(canvas.ScaleFactor(), c.scale, 1e-5f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(canvas.Size().x, c.size.x, 0.05f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(canvas.Size().y, c.size.y, 0.05f) << c.screen.x << "x" << c.screen.y;
    }
}

TEST_F(UiLayoutTests, AnchoredRectanglesFollowTheScreenShape) {
    // A HUD: a label pinned 50 units under the top centre, a counter in the top-right corner,
    // a panel stretched over the bottom third with a 40-unit margin, and a centred window.
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    GameObject& root = canvas.GetGameObject();
    auto& level = AddRect(root, "Level", {0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f}, {0, -50}, {400, 100});
    auto& coins = AddRect(root, "Coins", {1, 1}, {1, 1}, {1, 1}, {-30, -30}, {200, 80});
    auto& panel = AddRect(root, "Panel", {0, 0}, {1, 1.0f / 3.0f}, {0.5f, 0.5f}, {0, 0}, {-80, -80});
    auto& window = AddRect(root, "Window", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {900, 1200});

    struct Case {
        const char* what;
        glm::vec2 screen;
        float match;
        GameObject* object;
        glm::vec2 min, max; // screen pixels
    };
    const float s = 1.3125f;  // 9:21 matching height
    const float w = 1080 / s; // canvas width then
    const Case cases[] = {
        {"9:16 level", {1080, 1920}, 0, &level, {340, 1770}, {740, 1870}},
        {"9:16 coins", {1080, 1920}, 0, &coins, {850, 1810}, {1050, 1890}},
        {"9:16 panel", {1080, 1920}, 0, &panel, {40, 40}, {1040, 600}},
        {"9:16 window", {1080, 1920}, 0, &window, {90, 460}, {990, 1660}},
        {"9:21 width: level stays under the top", {1080, 2520}, 0, &level, {340, 2370}, {740, 2470}},
        {"9:21 width: panel grows with the screen", {1080, 2520}, 0, &panel, {40, 40}, {1040, 800}},
        {"9:21 width: window stays centred", {1080, 2520}, 0, &window, {90, 760}, {990, 1960}},
        {"9:21 height: coins in the corner, scaled",
         {1080, 2520},
         1,
         &coins,
         {(w - 30 - 200) * s, (1920 - 30 - 80) * s},
         {(w - 30) * s, (1920 - 30) * s}},
        {"9:21 height: window scaled",
         {1080, 2520},
         1,
         &window,
         {(w / 2 - 450) * s, (960 + 100 - 600) * s},
         {(w / 2 + 450) * s, (960 + 100 + 600) * s}},
    };
    for (const Case& c : cases) {
        UiSystem::Current().SetScreenSize(c.screen);
        canvas.matchWidthOrHeight = c.match;
        ExpectRect(c.object->GetComponent<RectTransform>()->ScreenRect(), c.min, c.max, c.what);
    }
}

TEST_F(UiLayoutTests, SafeAreaKeepsContentClearOfTheNotch) {
    UiSystem& ui = UiSystem::Current();
    ui.SetScreenSize({1080, 2520});
    ui.SetSafeAreaInsets({0, 102, 0, 132});
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    GameObject& root = canvas.GetGameObject();
    auto& safe = AddRect(root, "Safe", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});
    safe.GetComponent<RectTransform>()->fitsSafeArea = true;
    auto& level = AddRect(safe, "Level", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {400, 100});
    auto& fade = AddRect(root, "Fade", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});

    ExpectRect(safe.GetComponent<RectTransform>()->ScreenRect(), {0, 102}, {1080, 2388}, "safe area");
    ExpectRect(level.GetComponent<RectTransform>()->ScreenRect(), {340, 2238}, {740, 2338},
               "label under the notch");
    ExpectRect(fade.GetComponent<RectTransform>()->ScreenRect(), {0, 0}, {1080, 2520}, "overlay outside it");

    // The safe area is given in pixels, so a scaled canvas converts it.
    canvas.matchWidthOrHeight = 1.0f;
    ExpectRect(safe.GetComponent<RectTransform>()->ScreenRect(), {0, 102}, {1080, 2388}, "scaled canvas");
    ExpectRect(level.GetComponent<RectTransform>()->ScreenRect(), {540 - 200 * 1.3125f, 2388 - 150 * 1.3125f},
               {540 + 200 * 1.3125f, 2388 - 50 * 1.3125f}, "label on a scaled canvas");
}

TEST_F(UiLayoutTests, NodeScaleShrinksASubtreeAboutThePivot) {
    Canvas& canvas = ui_test::AddCanvas("Canvas");
    // A window whose pivot is its bottom-left corner, with a button in its top-right quarter.
    auto& window =
        AddRect(canvas.GetGameObject(), "Window", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {400, 400});
    auto& button = AddRect(window, "Button", {0.5f, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // A plain child without a RectTransform fills its parent.
    GameObject& plain = GameObject::Create("Plain");
    plain.GetTransform().SetParent(&button.GetTransform(), false);

    window.GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    ExpectRect(window.GetComponent<RectTransform>()->ScreenRect(), {540, 960}, {740, 1160}, "window");
    ExpectRect(button.GetComponent<RectTransform>()->ScreenRect(), {640, 1060}, {740, 1160}, "button");
    ExpectRect(UiLayout::Of(plain).ScreenRect(), {640, 1060}, {740, 1160}, "plain child");

    // Scales compound: the button at half size inside the half-size window, about its centre.
    button.GetTransform().SetLocalScale({0.5f, 0.5f, 1});
    ExpectRect(button.GetComponent<RectTransform>()->ScreenRect(), {665, 1085}, {715, 1135}, "nested scale");

    window.GetTransform().SetLocalScale({0, 0, 1});
    EXPECT_EQ(button.GetComponent<RectTransform>()->ScreenRect().Size(), glm::vec2(0.0f));
}

} // namespace
