/*
 * Checks which renderers take the colours of a ChangeShaderValue and in what order random colours
 * are drawn. The tests build objects in a headless world, set the component's fields after adding
 * it but before the first Step, and then read the result from the renderers' colour overrides and
 * the component's property block. Where random numbers matter, the shared generator is seeded
 * again after or before the step, so that the same draws can be replayed and compared.
 */
#include "tools/ChangeShaderValue.h"

#include "platform/Random.h"
#include "platform/core/GameObject.h"
#include "platform/render/MaterialPropertyBlock.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelAsset.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

using handoff::ChangeShaderValue;

namespace {

class ChangeShaderValueTests : public ::testing::Test {
protected:
    // An object with a renderer of the cone model, and optionally a ChangeShaderValue that
    // `setUp` configures before it starts.
    engine::MeshRenderer& Renderer(engine::GameObject& object) {
        auto& renderer = object.AddComponent<engine::MeshRenderer>();
        renderer.model = engine::ModelAsset::Load("Models/Cone.gltf");
        renderer.meshIndex = 0;
        return renderer;
    }
    // `n` must be 1 to 9: the table is indexed with n - 1, so 1 picks _color1 and 9 picks _color9.
    static void Set(ChangeShaderValue& c, int n, const glm::vec4& colour) {
        glm::vec4* fields[9] = {&c._color1, &c._color2, &c._color3, &c._color4, &c._color5,
                                &c._color6, &c._color7, &c._color8, &c._color9};
        *fields[n - 1] = colour;
    }
    // Red rises with n while blue falls, so a colour that lands in the wrong slot shows: 3 gives
    // about (0.3, 0.5, 0.7, 1).
    static glm::vec4 Numbered(int n) {
        return {0.1f * static_cast<float>(n), 0.5f, 1.0f - 0.1f * static_cast<float>(n), 1.0f};
    }

    testing_support::HeadlessWorld headless;
};

TEST_F(ChangeShaderValueTests, AnObjectWithoutRenderersIsLeftAlone) {
    auto& object = engine::GameObject::Create("Empty");
    auto& change = object.AddComponent<ChangeShaderValue>();
    change._pickRandomColor = true;
    // Seeding with 7 twice makes the next value known. A single draw during the step would move
    // the generator on, and the Value read at the end would no longer be the first of the
    // sequence.
    engine::Random::InitState(7);
    const float before = engine::Random::Value();
    engine::Random::InitState(7);
    headless.Step();
    ASSERT_TRUE(change.block);
    EXPECT_TRUE(change.block->IsEmpty());
    EXPECT_EQ(engine::Random::Value(), before) << "no colours were drawn";
}

TEST_F(ChangeShaderValueTests, NineSetColoursGoToThisRendererOnly) {
    auto& a = engine::GameObject::Create("A");
    engine::MeshRenderer& mine = Renderer(a);
    auto& b = engine::GameObject::Create("B");
    engine::MeshRenderer& other = Renderer(b);
    auto& change = a.AddComponent<ChangeShaderValue>();
    for (int n = 1; n <= 9; ++n)
        Set(change, n, Numbered(n));
    // Taken by value before the step, so that a colour written into the model instead of into the
    // renderer's override would show.
    const glm::vec4 sharedBase = mine.model->meshes[0].primitives[0].baseColor;
    headless.Step();
    for (int n = 1; n <= 9; ++n) {
        EXPECT_TRUE(mine.HasColorOverride(n)) << n;
        EXPECT_EQ(mine.ColorFor(n, glm::vec4(0.0f)), Numbered(n)) << n;
        EXPECT_FALSE(other.HasColorOverride(n)) << n;
    }
    EXPECT_EQ(mine.model->meshes[0].primitives[0].baseColor, sharedBase) << "the shared model is untouched";
}

TEST_F(ChangeShaderValueTests, RandomColoursSetSevenSlotsFromTheSharedGenerator) {
    auto& object = engine::GameObject::Create("Random");
    engine::MeshRenderer& renderer = Renderer(object);
    // Overrides already on the renderer: 8 and 9 must survive the random pick.
    renderer.SetColor(8, {0.2f, 0.3f, 0.4f, 1.0f});
    renderer.SetColor(9, {0.9f, 0.8f, 0.7f, 0.5f});
    auto& change = object.AddComponent<ChangeShaderValue>();
    change._pickRandomColor = true;
    // Put into the block before the first frame, so the component has to add its colours to the
    // block rather than clear it.
    change.block->SetColor("_Glow", {1.0f, 0.0f, 0.0f, 1.0f});
    engine::Random::InitState(1234);
    headless.Step();

    // The same seed replays what the component drew: three values for each of seven slots, 21 in
    // all, with alpha fixed at 1 and not drawn.
    engine::Random::InitState(1234);
    for (int n = 1; n <= 7; ++n) {
        // Three separate statements fix the order of the draws; as arguments of one constructor
        // call they could be evaluated in any order.
        const float r = engine::Random::Range(0.1f, 1.0f);
        const float g = engine::Random::Range(0.1f, 1.0f);
        const float b = engine::Random::Range(0.1f, 1.0f);
        const glm::vec4 c = renderer.ColorFor(n, glm::vec4(-1.0f));
        EXPECT_EQ(c, glm::vec4(r, g, b, 1.0f)) << "slot " << n << " takes red, green, blue in draw order";
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(c[k], 0.1f);
            EXPECT_LE(c[k], 1.0f);
        }
    }
    EXPECT_EQ(renderer.ColorFor(8, glm::vec4(-1.0f)), glm::vec4(0.2f, 0.3f, 0.4f, 1.0f));
    EXPECT_EQ(renderer.ColorFor(9, glm::vec4(-1.0f)), glm::vec4(0.9f, 0.8f, 0.7f, 0.5f));
    EXPECT_TRUE(change.block->HasColor("_Glow")) << "other properties in the block survive";
    // The block also holds _Glow, which must not count as a numbered slot for the sum to come to
    // nine.
    int colourSlots = 0;
    for (const auto& [name, colour] : change.block->Colors())
        colourSlots += engine::MaterialPropertyBlock::ColorSlot(name) ? 1 : 0;
    EXPECT_EQ(colourSlots, 9) << "seven drawn, two read back";
}

TEST_F(ChangeShaderValueTests, TheSkinnedFlagChoosesTheWholeModel) {
    struct Case {
        bool skinned;
        bool withModel;
        bool withRenderer;
        bool modelColoured;
        bool rendererColoured;
    } cases[] = {
        {true, true, true, true, false},    // the model's parts, not the object's own renderer
        {false, true, true, false, true},   // the object's own renderer only
        {true, false, true, false, false},  // asked for a model that is not there: nothing
        {false, true, false, false, false}, // asked for a renderer that is not there: nothing
    };
    for (const Case& c : cases) {
        auto& object = engine::GameObject::Create("Athlete");
        if (c.withModel) {
            auto model = std::make_unique<engine::ModelInstance>();
            model->modelPath = "Models/Hero.gltf";
            object.Attach(std::move(model), true);
        }
        engine::MeshRenderer* own = c.withRenderer ? &Renderer(object) : nullptr;
        auto& change = object.AddComponent<ChangeShaderValue>();
        change._skinnedMesh = c.skinned;
        Set(change, 1, {1.0f, 0.0f, 1.0f, 1.0f});
        headless.Step();
        std::vector<engine::MeshRenderer*> parts;
        // The search starts at the children, so the object's own renderer does not end up among
        // the model's parts.
        for (engine::Transform* child : object.GetTransform().Children())
            for (engine::MeshRenderer* r :
                 child->GetGameObject().GetComponentsInChildren<engine::MeshRenderer>(true))
                parts.push_back(r);
        // Without this check a model that failed to load would leave `parts` empty, and the loop
        // below would pass without comparing anything.
        if (c.withModel) {
            ASSERT_GT(parts.size(), 5u);
        }
        for (engine::MeshRenderer* part : parts)
            EXPECT_EQ(part->HasColorOverride(1), c.modelColoured) << part->GetGameObject().Name();
        if (own) {
            EXPECT_EQ(own->HasColorOverride(1), c.rendererColoured);
        }
        // Removed at once, so that the next case steps a world without this object.
        engine::World::Current().DestroyImmediate(object);
    }
}

} // namespace
