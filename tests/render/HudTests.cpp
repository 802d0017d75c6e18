// The screen-space UI as drawn: the HUD prefab's label where its rectangle is on every
// portrait shape, the fade covering everything, buttons' looks, window animations and the
// built-in sprite shapes.
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/render/Renderer.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"
#include "render/support/UiBuilder.h"

#include <algorithm>
#include <climits>

using namespace render_testing;

namespace {

// Draws UI through the real renderer and judges it by its pixels, mostly by comparing two pictures
// between which one thing has changed. The box collects the pixels that differ, so a label can be
// measured without knowing what lies behind it. The tests take their reference picture first,
// change a component or a transform, draw again and compare. Sample points come from a
// RectTransform's screen rectangle or the picture's own middle, in pixels with y running up.
struct Box {
    // The limits start inside out, so the first differing pixel sets all four. While count is 0
    // they describe no box, which is why callers check count before using them.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN, count = 0;
};

// Where two pictures differ, as a bounding box (picture coordinates from the bottom-left).
Box Difference(const Picture& a, const Picture& b, int tolerance = 24) {
    Box box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const glm::ivec4 d = glm::abs(a.At(x, y) - b.At(x, y));
            // The largest of the three colour differences decides and alpha is ignored. At the
            // default tolerance a difference of 24 is still passed over and 25 counts.
            if (std::max({d.r, d.g, d.b}) <= tolerance) continue;
            box.minX = std::min(box.minX, x);
            box.maxX = std::max(box.maxX, x);
            box.minY = std::min(box.minY, y);
            box.maxY = std::max(box.maxY, y);
            ++box.count;
        }
    return box;
}

class HudTests : public RenderFixture {
protected:
    engine::GameObject& Hud() {
        engine::GameObject* hud = engine::Instantiate("Prefabs/UI/MainUI");
        EXPECT_NE(hud, nullptr);
        return *hud;
    }
};

TEST_F(HudTests, TheLevelLabelIsDrawnInsideItsRectangleOnEveryPortraitShape) {
    struct Case {
        int width, height;
        engine::ScreenInsets insets;
    } cases[] = {
        {270, 480, {}},                         // 9:16
        {270, 585, {}},                         // 9:19.5
        {270, 630, {}},                         // 9:21
        {270, 630, {0.0f, 30.0f, 0.0f, 44.0f}}, // 9:21 with a notch on top and a home bar below
    };
    engine::GameObject& hud = Hud();
    engine::Transform* label = hud.GetTransform().Find("SafeArea/MainScreenUi/LevelNum");
    ASSERT_NE(label, nullptr);
    auto* text = label->GetGameObject().GetComponent<engine::Text>();
    auto* rect = label->GetGameObject().GetComponent<engine::RectTransform>();
    ASSERT_TRUE(text && rect);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " top inset " +
                     std::to_string(static_cast<int>(c.insets.top)));
        Resize(c.width, c.height);
        // Set for each shape, zero insets included, so that no case inherits those of the one
        // before.
        engine::UiSystem::Current().SetSafeAreaInsets(c.insets);
        // The two pictures differ in the text alone, so their difference is the label's own
        // pixels, outline included.
        text->SetText("");
        const Picture without = Draw();
        text->SetText("Level 7");
        const Picture with = Draw();
        with.SaveForInspection("hud-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-" +
                               std::to_string(static_cast<int>(c.insets.top)));

        const engine::UiRect r = rect->ScreenRect();
        const Box drawn = Difference(without, with);
        ASSERT_GT(drawn.count, 100) << "the label draws something";
        // The outline may reach a pixel or two past the glyphs, never past the rectangle's
        // neighbourhood; y in the picture runs up like the UI's.
        EXPECT_GE(drawn.minX, r.min.x - 2);
        EXPECT_LE(drawn.maxX, r.max.x + 2);
        EXPECT_GE(drawn.minY, r.min.y - 2);
        EXPECT_LE(drawn.maxY, r.max.y + 2);
        EXPECT_NEAR(drawn.minX, r.min.x, 4.0f) << "at the left of its box, as aligned";
        // With y running up, the notch's lower edge lies at the height less the top inset; without
        // an inset this is the picture's top.
        EXPECT_LE(drawn.maxY, c.height - static_cast<int>(c.insets.top)) << "clear of the notch";
        // Text that fills a good part of its box, so it reads on a phone.
        EXPECT_GT(drawn.maxY - drawn.minY, r.Height() * 0.3f);
    }
}

TEST_F(HudTests, TheFadeAtFullAlphaCoversTheWholeScreen) {
    TestCourse::Build(false);
    // Held still, so that frames differ only by the fade.
    World().SetTimeScale(0.0f);
    engine::GameObject& hud = Hud();
    engine::Transform* fade = hud.GetTransform().Find("FadeOverlay");
    ASSERT_NE(fade, nullptr);
    auto* image = fade->GetGameObject().GetComponent<engine::Image>();
    ASSERT_NE(image, nullptr);
    Draw(); // the first frame starts the animators, which pose the athletes
    const Picture under = Draw();

    // Switched on while still transparent, so that a change caused by mere activation shows up
    // apart from the fade's own colour.
    fade->GetGameObject().SetActive(true);
    image->SetAlpha(0.0f);
    EXPECT_EQ(Draw().CountDifferent(under, 0), 0) << "a transparent fade changes nothing";

    image->SetAlpha(1.0f);
    const Picture covered = Draw();
    covered.SaveForInspection("fade-full");
    // The colour's 0 to 1 channels become the bytes a picture holds, so 0.2 becomes 51. The
    // comparison below is exact and leaves alpha out.
    const glm::ivec3 fill = glm::ivec3(glm::round(glm::vec3(image->color) * 255.0f));
    int uncovered = 0;
    for (int y = 0; y < covered.height; ++y)
        for (int x = 0; x < covered.width; ++x)
            if (glm::ivec3(covered.At(x, y)) != fill) ++uncovered;
    EXPECT_EQ(uncovered, 0) << "every pixel takes the fade's colour";

    image->SetAlpha(0.5f);
    const Picture half = Draw();
    const glm::vec4 a = under.Mean(0, 0, under.width, under.height);
    const glm::vec4 h = half.Mean(0, 0, half.width, half.height);
    // The mean of a blend is the blend of the means, so whole pictures can be compared: a mean
    // green of 100 under a fill of 0 should give 50, and the margin of 3 takes up the rounding of
    // single pixels.
    EXPECT_NEAR(h.g, (a.g + fill.g) * 0.5f, 3.0f) << "half way to the fade's colour";
}

TEST_F(HudTests, ButtonsShowWhenTheyArePressedAndWhenTheyTakeNoTaps) {
    engine::Canvas& canvas = AddCanvas();
    engine::GameObject& object = AddRect(canvas.GetGameObject(), "Claim", glm::vec2(0.5f), glm::vec2(0.5f),
                                         glm::vec2(0.5f), glm::vec2(0.0f), glm::vec2(600.0f, 200.0f));
    AddImage(object, {0.30f, 0.69f, 0.31f, 1.0f}, "Textures/UI/Button");
    auto& button = object.AddComponent<engine::Button>();
    const engine::UiRect r = object.GetComponent<engine::RectTransform>()->ScreenRect();
    const int cx = static_cast<int>(r.Center().x), cy = static_cast<int>(r.Center().y);
    // Three pixels inside the left edge: covered by the button at rest, and uncovered once it
    // shrinks by more than that.
    const int edgeX = static_cast<int>(r.min.x) + 3;

    const Picture normal = Draw();
    const glm::ivec4 face = normal.At(cx, cy);
    // The tint's green and red are 0.69 and 0.30 of 255, about 99 apart, so a margin of 40 leaves
    // room for shading by the sprite.
    EXPECT_GT(face.g, face.r + 40) << "the button shows its colour";

    button.SetInteractable(false);
    const Picture greyed = Draw();
    const glm::ivec4 grey = greyed.At(cx, cy);
    // Grey means that the channels nearly agree: (120, 125, 118) has a spread of 7 and passes,
    // while the button's own green would not.
    EXPECT_LT(std::max({grey.r, grey.g, grey.b}) - std::min({grey.r, grey.g, grey.b}), 16) << "greyed out";

    // Made interactable again before the press, which has to be accepted for the rest of the test
    // to mean anything.
    button.SetInteractable(true);
    ASSERT_TRUE(button.Press());
    const Picture pressed = Draw();
    EXPECT_NE(pressed.At(edgeX, cy), normal.At(edgeX, cy)) << "a pressed button dips inward from its edges";
    EXPECT_EQ(pressed.At(cx, cy), normal.At(cx, cy)) << "and keeps its face";
    // No release is sent. The frames drawn here must bring the button back by themselves, and the
    // one after them has to equal the picture at rest exactly.
    for (int i = 0; i < 10; ++i)
        Draw();
    EXPECT_EQ(Draw().CountDifferent(normal, 0), 0) << "then comes back up";
}

TEST_F(HudTests, WindowScaleAndOpacityReachThePicture) {
    engine::Canvas& canvas = AddCanvas();
    engine::GameObject& window = AddFill(canvas.GetGameObject(), "Window");
    auto& group = window.AddComponent<engine::CanvasGroup>();
    engine::GameObject& panel = AddRect(window, "Panel", glm::vec2(0.5f), glm::vec2(0.5f), glm::vec2(0.5f),
                                        glm::vec2(0.0f), glm::vec2(800.0f, 800.0f));
    AddImage(panel, glm::vec4(1.0f));
    // The picture behind the window, taken while it is inactive; the window is active again before
    // the lambda returns, so the later draws include it.
    const Picture background = [&] {
        window.SetActive(false);
        Picture p = Draw();
        window.SetActive(true);
        return p;
    }();
    const int row = kHeight / 2;
    auto whiteAcross = [&](const Picture& p) {
        int n = 0;
        // Counts nearly white pixels along the middle row, which gives the white panel's width as
        // long as nothing else on that row is white.
        for (int x = 0; x < p.width; ++x)
            n += p.At(x, row).r > 250 && p.At(x, row).b > 250 ? 1 : 0;
        return n;
    };
    const int full = whiteAcross(Draw());
    // The canvas is 1080 units wide, so 800 units cover 800/1080 of the picture: 200 pixels if it
    // were 270 wide.
    EXPECT_NEAR(full, 800.0f * kWidth / 1080.0f, 2.0f);

    // The scale goes on the window and the width is measured on its child, so this also checks
    // that a child takes its parent's scale.
    window.GetTransform().SetLocalScale({0.5f, 0.5f, 1.0f});
    EXPECT_NEAR(whiteAcross(Draw()), full * 0.5f, 2.0f) << "a window popping in grows from its centre";

    // Back to full size first, so that opacity is the one thing left to change the centre pixel.
    window.GetTransform().SetLocalScale({1.0f, 1.0f, 1.0f});
    group.alpha = 0.5f;
    const glm::ivec4 behind = background.At(kWidth / 2, row);
    const glm::ivec4 blended = Draw().At(kWidth / 2, row);
    // White at half opacity lands midway between the background and 255: a green of 100 behind
    // gives 177.5.
    EXPECT_NEAR(blended.g, (behind.g + 255) / 2.0f, 2.0f) << "and fades with its group";
}

TEST_F(HudTests, BuiltInSpritesHaveTheirShapes) {
    struct Case {
        const char* sprite;
        bool cornerFilled;     // the rectangle's very corner
        bool edgeMiddleFilled; // the middle of the left edge
    } cases[] = {
        {"", true, true},                    // a plain rectangle
        {"Textures/UI/Pill", false, true},   // round ends, reaching the edges' middles
        {"Textures/UI/Button", false, true}, // rounded corners
        {"Textures/UI/Panel", false, true},  // rounded corners
        {"Textures/UI/Coin", false, false},  // a disc as wide as the rectangle is high
        {"Textures/UI/Circle", false, false},
    };
    engine::Canvas& canvas = AddCanvas();
    // Wider than high on purpose: a disc 400 units across leaves 100 units free on either side, so
    // it misses the middle of the left edge, which the rounded rectangles reach.
    engine::GameObject& object = AddRect(canvas.GetGameObject(), "Shape", glm::vec2(0.5f), glm::vec2(0.5f),
                                         glm::vec2(0.5f), glm::vec2(0.0f), glm::vec2(600.0f, 400.0f));
    engine::Image& image = AddImage(object, {1.0f, 0.2f, 0.6f, 1.0f});
    const engine::UiRect r = object.GetComponent<engine::RectTransform>()->ScreenRect();
    // The image's colour is about (255, 51, 153), so high red with low green marks it.
    auto filled = [](const glm::ivec4& p) { return p.r > 150 && p.g < 150; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        // The same image takes each sprite in turn, so a new name must show in the very next
        // frame.
        image.sprite = c.sprite;
        const Picture p = Draw();
        // Skips the 12 characters of "Textures/UI/", so the pill is saved as sprite-Pill. The
        // first character is tested because the offset would run past the end of an empty name.
        p.SaveForInspection(std::string("sprite-") + (c.sprite[0] ? c.sprite + 12 : "Rect"));
        EXPECT_TRUE(filled(p.At(static_cast<int>(r.Center().x), static_cast<int>(r.Center().y) + 40)));
        // One pixel in from the bottom-left corner, diagonally.
        EXPECT_EQ(filled(p.At(static_cast<int>(r.min.x) + 1, static_cast<int>(r.min.y) + 1)), c.cornerFilled);
        EXPECT_EQ(filled(p.At(static_cast<int>(r.min.x) + 1, static_cast<int>(r.Center().y))),
                  c.edgeMiddleFilled);
    }
}

TEST_F(HudTests, AMissingSpriteFileIsNamedOnceAndDrawnPlain) {
    // Has to exist before the first draw, or a message logged there would be missed.
    engine::LogCapture log;
    engine::Canvas& canvas = AddCanvas();
    engine::GameObject& object = AddRect(canvas.GetGameObject(), "Badge", glm::vec2(0.5f), glm::vec2(0.5f),
                                         glm::vec2(0.5f), glm::vec2(0.0f), glm::vec2(300.0f, 300.0f));
    AddImage(object, {0.0f, 0.0f, 1.0f, 1.0f}, "Textures/UI/NoSuchBadge");
    const Picture p = Draw();
    // A second frame with the same missing file, which must not log it again.
    Draw();
    // The image's own blue at full strength: the missing file costs the shape, not the colour.
    EXPECT_EQ(p.At(kWidth / 2, kHeight / 2), glm::ivec4(0, 0, 255, 255));
    int mentions = 0;
    // Counts lines, each adding 0 or 1, however often the name occurs within one.
    for (const std::string& line : log.Lines())
        mentions += line.find("Textures/UI/NoSuchBadge") != std::string::npos;
    EXPECT_EQ(mentions, 1);
}

} // namespace
