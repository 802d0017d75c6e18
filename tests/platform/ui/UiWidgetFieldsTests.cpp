/*
 * Builds one UI object from an inline JSON tree, checks that each component received its field
 * values, then checks that an unknown enum name is refused by an error that quotes it. A good tree
 * goes through Build, BindReferences and Awaken in that order before any component is read, while
 * the builder whose Build throws is abandoned instead. Both builders work on the active scene of
 * the current World.
 */
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace engine;

namespace {

class UiWidgetFieldsTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
};

TEST_F(UiWidgetFieldsTests, WidgetsLoadFromTheirSceneFields) {
    const nlohmann::json tree = nlohmann::json::parse(R"({
        "name": "Label",
        "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                                 "anchoredPosition": [0, -40], "sizeDelta": [-80, 120]}},
            {"type": "Text", "fields": {"text": "Level 1", "fontSize": 64, "color": "#FF8000",
                                        "alignment": "UpperRight"}},
            {"type": "CanvasGroup", "fields": {"alpha": 0.5, "interactable": false, "blocksRaycasts": false}},
            {"type": "Button", "fields": {"interactable": false}},
            {"type": "Image", "fields": {"color": [0, 0, 0, 0.25], "sprite": "Textures/UI/Pill", "raycastTarget": true}}
        ]
    })");
    TreeBuilder builder(World::Current().ActiveScene());
    GameObject& o = builder.Build(tree, "label.json", nullptr);
    builder.BindReferences();
    builder.Awaken();

    auto* text = o.GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Level 1");
    EXPECT_EQ(text->fontSize, 64.0f);
    EXPECT_EQ(text->alignment, TextAlignment::UpperRight);
    // The green byte of "#FF8000" is 0x80, so 128 / 255, about 0.502. The string has no alpha
    // digits, and alpha is then expected to be 1.
    EXPECT_NEAR(text->color.g, 128.0f / 255.0f, 1e-3f);
    EXPECT_EQ(text->color.a, 1.0f);
    // The text's own alpha of 1 times the CanvasGroup's 0.5 on the same object.
    EXPECT_NEAR(text->EffectiveAlpha(), 0.5f, 1e-6f);
    auto* rt = o.GetComponent<RectTransform>();
    EXPECT_EQ(rt->anchorMin, glm::vec2(0, 1));
    EXPECT_EQ(rt->anchoredPosition, glm::vec2(0, -40));
    EXPECT_EQ(rt->sizeDelta, glm::vec2(-80, 120));
    EXPECT_EQ(rt->pivot, glm::vec2(0.5f, 1));
    // Absent from the JSON, so this checks the default.
    EXPECT_FALSE(rt->fitsSafeArea);
    auto* group = o.GetComponent<CanvasGroup>();
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FALSE(o.GetComponent<Button>()->Interactable());
    auto* image = o.GetComponent<Image>();
    EXPECT_EQ(image->sprite, "Textures/UI/Pill");
    EXPECT_TRUE(image->raycastTarget);
    // The image's own alpha 0.25 times the group's 0.5 gives 0.125.
    EXPECT_NEAR(image->EffectiveAlpha(), 0.125f, 1e-6f);

    // A copy with one field changed: component 1 is the Text, so the alignment alone can cause the
    // error.
    nlohmann::json bad = tree;
    bad["components"][1]["fields"]["alignment"] = "Sideways";
    TreeBuilder badBuilder(World::Current().ActiveScene());
    try {
        badBuilder.Build(bad, "label.json", nullptr);
        FAIL() << "a bad alignment was accepted";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("Sideways"), std::string::npos) << e.what();
        badBuilder.Abandon();
    }
}

} // namespace
