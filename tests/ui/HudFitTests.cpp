// The HUD's texts with the largest numbers the store can hold, laid out glyph by glyph with
// the game's font as the renderer draws them: the coin counter's digits stay clear of the coin
// icon and inside their pill, and the level label stays clear of the pill, on small and large,
// portrait and landscape screens. (Five-digit totals once touched the icon, seven overlapped
// it, and "Level 12345" touched the pill.)
#include "platform/core/GameObject.h"
#include "platform/render/Font.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "support/HeadlessWorld.h"
#include "ui/MainUI.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace handoff;

namespace {

// Where the glyphs of a label are drawn, in screen pixels (their ink, without the distance
// field's margin).
engine::UiRect InkOf(const engine::Text& text, const engine::Font& font) {
    const engine::UiLayout layout = engine::UiLayout::Of(text.GetGameObject());
    const engine::UiRect rect = layout.ScreenRect();
    float size = text.fontSize * layout.canvas->ScaleFactor() * layout.scale.y;
    if (text.shrinkToFit) size = font.SizeToFit(text.text, size, rect.Width());
    const float margin = static_cast<float>(engine::Font::kSpread) * size / engine::Font::kBakeSize;
    engine::UiRect ink{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const engine::Font::Quad& q : font.Layout(text.text, size, rect, text.alignment)) {
        ink.min = glm::min(ink.min, q.rect.min + margin);
        ink.max = glm::max(ink.max, q.rect.max - margin);
    }
    return ink;
}

TEST(HudFitTests, TheCountersDigitsStayClearOfTheIconAndTheLevelOfThePill) {
    testing_support::HeadlessWorld world;
    engine::GameObject* root = engine::Instantiate("Prefabs/UI/MainUI");
    ASSERT_NE(root, nullptr);
    MainUI& hud = *root->GetComponent<MainUI>();
    world.Step();
    hud.Init();
    const std::shared_ptr<const engine::Font> font = engine::Font::Default();
    ASSERT_TRUE(font);
    engine::Transform* coins = hud.GetTransform().Find("SafeArea/MainScreenUi/Coins");
    engine::Transform* icon = hud.GetTransform().Find("SafeArea/MainScreenUi/Coins/CoinIcon");
    ASSERT_TRUE(coins && icon);

    const glm::vec2 screens[] = {{360, 640}, {1080, 1920}, {1280, 720}, {2560, 1080}};
    const int numbers[] = {7, 12345, 999999, 1234567, INT_MAX, INT_MIN};
    for (const glm::vec2 screen : screens) {
        engine::UiSystem::Current().SetScreenSize(screen);
        const engine::UiRect pill = coins->GetGameObject().GetComponent<engine::RectTransform>()->ScreenRect();
        const engine::UiRect iconRect = icon->GetGameObject().GetComponent<engine::RectTransform>()->ScreenRect();
        for (const int n : numbers) {
            SCOPED_TRACE(std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)) +
                         ", " + std::to_string(n));
            hud.DrawCoinsCount(n);
            hud.SetCurrentLevelName(n == INT_MIN ? INT_MAX : n);
            const engine::UiRect digits = InkOf(*hud.collectedCoinsLabel, *font);
            EXPECT_GT(digits.min.x, iconRect.max.x) << hud.collectedCoinsLabel->GetText() << " reaches the icon";
            EXPECT_LT(digits.max.x, pill.max.x) << hud.collectedCoinsLabel->GetText();
            const engine::UiRect label = InkOf(*hud.levelNumText, *font);
            EXPECT_LT(label.max.x, pill.min.x) << hud.levelNumText->GetText() << " reaches the pill";
            EXPECT_GT(label.min.x, 0.0f);
            EXPECT_GT(label.max.y - label.min.y, 0.02f * screen.y) << "still legible";
        }
    }
}

} // namespace
