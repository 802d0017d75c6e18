#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/WidgetAnimator.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace engine;

namespace {

class EndReceiver : public Component {
    ENGINE_COMPONENT(EndReceiver)
public:
    int closeEnds = 0;
    float scaleAtEnd = -1.0f;
    bool InvokeNamed(std::string_view operation) override {
        if (operation != "OnCloseAnimationEnd") return false;
        ++closeEnds;
        scaleAtEnd = GetTransform().LocalScale().x;
        return true;
    }
};

class WidgetAnimatorTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
};

TEST_F(WidgetAnimatorTests, CloseScalesAndFadesThenCallsTheEndEventOnce) {
    GameObject& window = GameObject::Create("Window");
    auto& group = window.AddComponent<CanvasGroup>();
    auto& receiver = window.AddComponent<EndReceiver>();
    auto& animator = window.AddComponent<WidgetAnimator>();
    animator.clips.push_back({"Close", 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, "Linear", "OnCloseAnimationEnd"});
    world.Step();

    animator.SetTrigger("Close");
    EXPECT_TRUE(animator.IsPlaying());
    world.Step(15); // 0.25 s
    EXPECT_NEAR(window.GetTransform().LocalScale().x, 0.5f, 1e-3f);
    EXPECT_NEAR(group.alpha, 0.5f, 1e-3f);
    EXPECT_EQ(receiver.closeEnds, 0);
    world.Step(15);
    EXPECT_EQ(receiver.closeEnds, 1);
    EXPECT_EQ(receiver.scaleAtEnd, 0.0f); // the end value is set before the event
    EXPECT_FALSE(animator.IsPlaying());
    world.Step(30);
    EXPECT_EQ(receiver.closeEnds, 1);

    // At time scale 0 the clip stands still.
    Time::SetTimeScale(0.0f);
    animator.SetTrigger("Close");
    world.Step(60);
    EXPECT_EQ(receiver.closeEnds, 1);
    EXPECT_TRUE(animator.IsPlaying());
}

TEST_F(WidgetAnimatorTests, OpenPlaysOnEveryActivationAndUnknownTriggersAreLogged) {
    LogCapture log;
    GameObject& window = GameObject::Create("Window");
    window.SetActive(false);
    auto& animator = window.AddComponent<WidgetAnimator>();
    animator.clips.push_back({"Open", 0.2f, 0.0f, 1.0f, 0.0f, 1.0f, "OutQuad", ""});
    animator.playOnEnable = "Open";
    window.SetActive(true);
    EXPECT_EQ(animator.PlayingClip(), "Open");
    EXPECT_EQ(window.GetTransform().LocalScale().x, 0.0f);
    world.Step(12);
    EXPECT_FLOAT_EQ(window.GetTransform().LocalScale().x, 1.0f);
    EXPECT_FALSE(animator.IsPlaying());

    window.SetActive(false);
    window.SetActive(true);
    EXPECT_EQ(animator.PlayingClip(), "Open");

    animator.SetTrigger("Wobble");
    EXPECT_TRUE(log.Contains("WidgetAnimator on 'Window' has no clip named 'Wobble'"));
    EXPECT_EQ(animator.PlayingClip(), "Open");
}

TEST_F(WidgetAnimatorTests, WidgetsLoadFromTheirSceneFields) {
    const nlohmann::json tree = nlohmann::json::parse(R"({
        "name": "Label",
        "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                                 "anchoredPosition": [0, -40], "sizeDelta": [-80, 120]}},
            {"type": "Text", "fields": {"text": "Level 1", "fontSize": 64, "color": "#FF8000",
                                        "alignment": "UpperRight"}},
            {"type": "CanvasGroup", "fields": {"alpha": 0.5, "interactable": false, "blocksRaycasts": false}},
            {"type": "WidgetAnimator", "fields": {"playOnEnable": "",
                "clips": [{"name": "Close", "duration": 0.3, "scaleTo": 0, "endEvent": "OnCloseAnimationEnd"}]}}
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
    EXPECT_NEAR(text->color.g, 128.0f / 255.0f, 1e-3f);
    EXPECT_EQ(text->color.a, 1.0f);
    EXPECT_NEAR(text->EffectiveAlpha(), 0.5f, 1e-6f);
    auto* animator = o.GetComponent<WidgetAnimator>();
    ASSERT_EQ(animator->clips.size(), 1u);
    EXPECT_EQ(animator->clips[0].scaleTo, 0.0f);
    EXPECT_EQ(animator->clips[0].scaleFrom, 1.0f);
    EXPECT_EQ(animator->clips[0].ease, "OutQuad");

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
