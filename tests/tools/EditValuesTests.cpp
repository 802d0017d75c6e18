/*
 * Checks how the values of an EditValues component reach the current post-processing effect, and
 * how they are described to scene files and the overlay. Tune fills a component with recognisable
 * values, and Expected builds the settings the effect should then hold. The tests install a local
 * effect as the current one, step the headless world so that the component applies its values, and
 * use the effect's generation number to tell a new application from an unchanged one.
 */
#include "tools/EditValues.h"

#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/render/JsonFieldWriter.h"
#include "platform/render/PostProcessing.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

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

// Copies field by field instead of asking the component, so the comparison does not depend on the
// code under test. A value added to the settings needs a line here and in Tune, or a missed copy
// goes unnoticed.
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
    // The effects are locals of the test bodies and are gone by now, so the global pointer to them
    // is cleared before another test can follow it.
    void TearDown() override { engine::PostProcessing::SetCurrent(nullptr); }
    testing_support::HeadlessWorld headless;
};

TEST_F(EditValuesTests, WithoutAnEffectNothingHappensAndNothingIsSaid) {
    engine::PostProcessing::SetCurrent(nullptr);
    // Must exist before the component is added, so that it also catches lines logged while the
    // component is created and started.
    engine::LogCapture log;
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    Tune(v);
    headless.Step(3);
    v.UpdateSettings();
    EXPECT_TRUE(log.Lines().empty());
}

// Three stages: the first frame applies the values, an edit followed by five frames changes
// nothing, and an explicit UpdateSettings applies the edit.
TEST_F(EditValuesTests, FirstActivationAppliesAllValuesOnceAndNotEveryFrame) {
    engine::PostProcessing effect;
    engine::PostProcessing::SetCurrent(&effect);
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    Tune(v);
    headless.Step();
    // The effect is new, so 1 means that exactly one application has happened.
    EXPECT_EQ(effect.Generation(), 1u);
    EXPECT_EQ(effect.Active(), Expected(v));
    // Edits alone do not reach the effect; nothing is re-applied per frame.
    v.Saturation = -0.5f;
    headless.Step(5);
    EXPECT_EQ(effect.Generation(), 1u);
    // Still the tuned value, although the component's own field already holds -0.5.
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
    // The return value tells whether the name was known; the exposure check below shows that the
    // method really ran.
    EXPECT_TRUE(v.InvokeNamed("UpdateSettings"));
    EXPECT_EQ(effect.Active().Exposure, 1.0f);
    EXPECT_FALSE(v.InvokeNamed("Recreate"));
}

TEST_F(EditValuesTests, ANewComponentHasNeutralDefaults) {
    engine::PostProcessing effect;
    engine::PostProcessing::SetCurrent(&effect);
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    headless.Step();
    // Equality with default settings alone would still hold if both sides changed together, so
    // three of the defaults are pinned by number below.
    EXPECT_EQ(effect.Active(), engine::PostProcessingSettings{});
    EXPECT_EQ(v.BloomColor, glm::vec4(1.0f));
    EXPECT_EQ(v.BloomAmount, 1.0f);
    EXPECT_EQ(v.BloomDiffuse, 1.0f);
}

// Holds three sources against one table: the names and ranges from PostProcessingValues, the JSON
// that Describe writes, and the values set by Tune. The rows must stay in the order in which the
// fields are declared to both.
TEST_F(EditValuesTests, SceneFilesAndTheOverlayKnowEachValueByItsNameAndRange) {
    auto& v = engine::GameObject::Create("Look").AddComponent<EditValues>();
    Tune(v);
    engine::JsonFieldWriter writer;
    v.Describe(writer);
    const std::string text = writer.Text();
    const nlohmann::json fields = nlohmann::json::parse(text);
    struct Row {
        const char* name;
        nlohmann::json tuned; // as Tune sets it, so that a name bound to another field shows
        float min, max;       // the overlay's slider; 0, 0 for none
    };
    const Row rows[] = {
        {"Bloom", true, 0.0f, 0.0f},
        {"BloomColor", {1.0, 0.9, 0.8, 1.0}, 0.0f, 0.0f},
        {"BloomAmount", 0.7, 0.0f, 3.0f},
        {"BloomDiffuse", 4.0, 0.0f, 10.0f},
        {"BloomThreshold", 0.85, 0.0f, 2.0f},
        {"BloomSoftness", 0.4, 0.0f, 1.0f},
        {"LUT", true, 0.0f, 0.0f},
        {"LutAmount", 0.6, 0.0f, 1.0f},
        {"SourceLut", "Textures/Luts/Warm", 0.0f, 0.0f},
        {"ImageFiltering", true, 0.0f, 0.0f},
        {"Color", {1.0, 0.98, 0.95, 1.0}, 0.0f, 0.0f},
        {"Contrast", 0.1, -1.0f, 1.0f},
        {"Brightness", 0.02, -1.0f, 1.0f},
        {"Saturation", 0.15, -1.0f, 1.0f},
        {"Exposure", 0.2, -3.0f, 3.0f},
        {"Gamma", -0.05, -1.0f, 1.0f},
        {"Distortion", true, 0.0f, 0.0f},
        {"LensDistortion", 0.3, -1.0f, 1.0f},
    };
    const auto values = engine::PostProcessingValues();
    // Equal counts, 18 on each side, rule out an extra field that the loop over the rows would not
    // visit.
    ASSERT_EQ(values.size(), std::size(rows));
    ASSERT_EQ(fields.size(), std::size(rows));
    size_t previous = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_STREQ(values[i].name, row.name);
        EXPECT_EQ(values[i].min, row.min) << row.name;
        EXPECT_EQ(values[i].max, row.max) << row.name;
        // The search includes both quotes, so "Color" does not match inside "BloomColor". Parsed
        // JSON objects need not keep the written order, which is why the raw text is searched.
        const size_t at = text.find("\"" + std::string(row.name) + "\"");
        EXPECT_TRUE(at != std::string::npos && at >= previous) << row.name << " is written in its place";
        previous = at;
        ASSERT_TRUE(fields.contains(row.name)) << row.name;
        const nlohmann::json& written = fields[row.name];
        // Booleans and strings have to match exactly; numbers and colours go on to the tolerant
        // comparison.
        if (!row.tuned.is_array() && !row.tuned.is_number()) {
            EXPECT_EQ(written, row.tuned) << row.name;
            continue;
        }
        // A single number is wrapped in an array of one, so that numbers and four-part colours
        // share the loop below.
        const nlohmann::json expected = row.tuned.is_array() ? row.tuned : nlohmann::json::array({row.tuned});
        const nlohmann::json got = written.is_array() ? written : nlohmann::json::array({written});
        ASSERT_EQ(got.size(), expected.size()) << row.name;
        // The component stores floats while the table holds doubles: 0.7f differs from 0.7 by
        // about 1e-8, which an exact comparison would reject.
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(got[k].get<double>(), expected[k].get<double>(), 1e-6) << row.name;
    }
}

} // namespace
