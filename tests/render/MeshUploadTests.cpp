// The meshes first drawn in one frame share one set of buffers: each draws from its own part of
// them, however the models came and went before.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/ModelAsset.h"
#include "platform/render/Renderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"

using namespace render_testing;

namespace {

class MeshUploadTests : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        World().SetTimeScale(0.0f); // the figures hold their rest pose
        engine::GameObject& object = engine::GameObject::Create("Camera");
        object.GetTransform().SetPosition({0.0f, 1.2f, -5.0f});
        camera = &object.AddComponent<engine::Camera>();
        // In full, so that every mesh is drawn from its first level and the pictures compare exactly.
        Renderer().Settings().detailPixels = 0.0f;
        Renderer().Settings().shadowDetailTexels = 0.0f;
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
    engine::Camera* camera = nullptr;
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

} // namespace
