// The meshes first drawn in one frame share one set of buffers: each draws from its own part of
// them, however the models came and went before.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/ModelAsset.h"
#include "platform/render/Renderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"
#include "support/HeadlessWorld.h"

using namespace render_testing;

namespace {

class MeshUploadTests : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        engine::ModelAsset::ClearCache(); // every model read anew, whatever ran before
        SetUpScene();
    }
    // The camera, the settings and the frozen clock of every test, in the current world.
    void SetUpScene() {
        World().SetTimeScale(0.0f); // the figures hold their rest pose
        engine::GameObject& object = engine::GameObject::Create("Camera");
        object.GetTransform().SetPosition({0.0f, 1.2f, -5.0f});
        object.AddComponent<engine::Camera>();
        // In full, so that every mesh is drawn from its first level and the pictures compare exactly.
        Renderer().Settings().detailPixels = 0.0f;
        Renderer().Settings().shadowDetailTexels = 0.0f;
    }
    // A world of its own with a renderer of its own, as when the game starts over; the models
    // read so far stay in their cache.
    void StartAnotherWorld() {
        headless.reset();
        headless = std::make_unique<testing_support::HeadlessWorld>();
        renderer = &World().Service<engine::Renderer>();
        renderer->SetOffscreen(true);
        renderer->SetOutputSize(kWidth, kHeight);
        SetUpScene();
    }
    engine::GameObject& PlaceHero() {
        return PlaceModel("Hero", "Models/Hero.gltf", {-0.9f, 0.0f, 0.0f}, 180.0f);
    }
    engine::GameObject& PlaceEnemy() {
        return PlaceModel("Enemy", "Models/Enemy.gltf", {0.9f, 0.0f, 0.0f}, 180.0f);
    }
    engine::GameObject& PlaceBall() { return PlaceModel("Ball", "Models/Ball.gltf", {0.0f, 0.3f, -1.0f}); }
    // Destroys the objects and lets go of every model, so that the next ones are read anew.
    void ForgetModels(std::initializer_list<engine::GameObject*> objects) {
        for (engine::GameObject* object : objects)
            World().DestroyImmediate(*object);
        engine::ModelAsset::ClearCache();
    }
};

TEST_F(MeshUploadTests, FiguresDrawTheSameWhetherTheyFirstShowTogetherOrOneAfterTheOther) {
    const Picture empty = Draw();
    engine::GameObject* hero = &PlaceHero();
    engine::GameObject* enemy = &PlaceEnemy();
    engine::GameObject* ball = &PlaceBall();
    Draw();
    const Picture together = Draw();
    together.SaveForInspection("mesh-upload-together");
    ASSERT_GT(together.CountDifferent(empty, 8), 2000) << "the figures are in the picture";

    // Each in a frame of its own, so in buffers of its own, in another order.
    ForgetModels({hero, enemy, ball});
    ball = &PlaceBall();
    Draw();
    enemy = &PlaceEnemy();
    Draw();
    hero = &PlaceHero();
    Draw();
    const Picture apart = Draw();
    apart.SaveForInspection("mesh-upload-apart");
    EXPECT_EQ(apart.CountDifferent(together, 0), 0);
}

TEST_F(MeshUploadTests, AModelReadAgainDrawsAndTheMeshesThatSharedItsBuffersStillDo) {
    engine::GameObject* hero = &PlaceHero();
    engine::GameObject* enemy = &PlaceEnemy();
    Draw();
    const Picture before = Draw();
    ForgetModels({enemy});
    const Picture heroAlone = Draw();
    ASSERT_GT(heroAlone.CountDifferent(before, 8), 500) << "the enemy has gone from the picture";

    // The enemy's model is read again (its memory freed first, so the new one may well lie at the
    // old one's address); its old mesh is let go, and the hero, whose mesh lies in the same
    // buffers, must not lose it.
    enemy = &PlaceEnemy();
    Draw();
    const Picture again = Draw();
    again.SaveForInspection("mesh-upload-again");
    EXPECT_EQ(again.CountDifferent(before, 0), 0);

    // Both read again: the buffers they shared are let go, and both draw from new ones.
    ForgetModels({hero, enemy});
    PlaceHero();
    PlaceEnemy();
    Draw();
    EXPECT_EQ(Draw().CountDifferent(before, 0), 0);
}

TEST_F(MeshUploadTests, AModelKeepsItsTrianglesOnTheGpuOnlyAndAnotherRendererReadsThemAgain) {
    PlaceHero();
    PlaceEnemy();
    Draw();
    const Picture first = Draw();
    const std::shared_ptr<const engine::ModelAsset> hero = engine::ModelAsset::Load("Models/Hero.gltf");
    ASSERT_TRUE(hero);
    EXPECT_FALSE(hero->HasVertexData());
    size_t positions = 0;
    for (const engine::ModelMesh& mesh : hero->meshes)
        for (const engine::MeshPrimitive& prim : mesh.primitives)
            positions += prim.positions.size() + prim.normals.size() + prim.indices.size();
    EXPECT_EQ(positions, 0u) << "the cached model keeps no vertex data once drawn";

    // The same cached models in a new world with a new renderer, which has none of their buffers.
    StartAnotherWorld();
    PlaceHero();
    PlaceEnemy();
    Draw();
    const Picture second = Draw();
    second.SaveForInspection("mesh-upload-second-renderer");
    EXPECT_EQ(second.CountDifferent(first, 0), 0);
}

} // namespace
