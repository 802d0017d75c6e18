#include "tools/EditValues.h"

#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/render/PostProcessing.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

using handoff::EditValues;

namespace {

// Every value away from its default, so that a value that is not copied shows.
void Tune(EditValues& v) {
    v.Bloom = true;
    v.BloomColor = {1.0f, 0.9f, 0.8f, 1.0f};
    v.BloomAmount = 0.7f;
    v.BloomDiffuse = 4.0f;
    v.BloomThreshold = 0.85f;
    v.BloomSoftness = 0.4f;
    v.LUT = true;
    v.LutAmount = 0.6f;
    v.SourceLut = "Textures/Luts/Warm";
    v.ImageFiltering = true;
    v.Color = {1.0f, 0.98f, 0.95f, 1.0f};
    v.Contrast = 0.1f;
    v.Brightness = 0.02f;
    v.Saturation = 0.15f;
    v.Exposure = 0.2f;
    v.Gamma = -0.05f;
    v.Distortion = true;
    v.LensDistortion = 0.3f;
}

engine::PostProcessingSettings Expected(const EditValues& v) {
    engine::PostProcessingSettings s;
    s.Bloom = v.Bloom;
    s.BloomColor = v.BloomColor;
    s.BloomAmount = v.BloomAmount;
    s.BloomDiffuse = v.BloomDiffuse;
    s.BloomThreshold = v.BloomThreshold;
    s.BloomSoftness = v.BloomSoftness;
    s.LUT = v.LUT;
    s.LutAmount = v.LutAmount;
    s.SourceLut = v.SourceLut;
    s.ImageFiltering = v.ImageFiltering;
    s.Color = v.Color;
    s.Contrast = v.Contrast;
    s.Brightness = v.Brightness;
    s.Saturation = v.Saturation;
    s.Exposure = v.Exposure;
    s.Gamma = v.Gamma;
    s.Distortion = v.Distortion;
    s.LensDistortion = v.LensDistortion;
    return s;
}

class EditValuesTests : public ::testing::Test {
protected:
    void TearDown() override { engine::PostProcessing::SetCurrent(nullptr); }
    testing_support::HeadlessWorld headless;
};

TEST_F(EditValuesTests, WithoutAnEffectNothingHappensAndNothingIsSaid) {
    engine::PostProcessing::SetCurrent(nullptr);
    engine::LogCapture log;
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    Tune(v);
    headless.Step(3);
    v.UpdateSettings();
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(EditValuesTests, FirstActivationAppliesAllValuesOnceAndNotEveryFrame) {
    engine::PostProcessing effect;
    engine::PostProcessing::SetCurrent(&effect);
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    Tune(v);
    headless.Step();
    EXPECT_EQ(effect.Generation(), 1u);
    EXPECT_EQ(effect.Active(), Expected(v));
    // Edits alone do not reach the effect; nothing is re-applied per frame.
    v.Saturation = -0.5f;
    headless.Step(5);
    EXPECT_EQ(effect.Generation(), 1u);
    EXPECT_EQ(effect.Active().Saturation, 0.15f);
    v.UpdateSettings();
    EXPECT_EQ(effect.Generation(), 2u);
    EXPECT_EQ(effect.Active(), Expected(v));
}

TEST_F(EditValuesTests, ToolsReachUpdateSettingsByName) {
    engine::PostProcessing effect;
    engine::PostProcessing::SetCurrent(&effect);
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    headless.Step();
    v.Exposure = 1.0f;
    EXPECT_TRUE(v.InvokeNamed("UpdateSettings"));
    EXPECT_EQ(effect.Active().Exposure, 1.0f);
    EXPECT_FALSE(v.InvokeNamed("Recreate"));
}

TEST_F(EditValuesTests, ANewComponentHasNeutralDefaults) {
    engine::PostProcessing effect;
    engine::PostProcessing::SetCurrent(&effect);
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    headless.Step();
    EXPECT_EQ(effect.Active(), engine::PostProcessingSettings{});
    EXPECT_EQ(v.BloomColor, glm::vec4(1.0f));
    EXPECT_EQ(v.BloomAmount, 1.0f);
    EXPECT_EQ(v.BloomDiffuse, 1.0f);
}

} // namespace
