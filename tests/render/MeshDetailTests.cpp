// Meshes small on screen are drawn with fewer triangles and still read as themselves; near ones
// are drawn in full, to the pixel; the shadow map takes coarser casters than the picture.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CourseRenderer.h"
#include "platform/render/Renderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"

using namespace render_testing;

namespace {

class MeshDetailTests : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        World().SetTimeScale(0.0f); // the figures hold their rest pose
        engine::GameObject& object = engine::GameObject::Create("Camera");
        object.GetTransform().SetPosition({0.0f, 1.0f, -6.0f});
        camera = &object.AddComponent<engine::Camera>();
    }
    // Draws with the given settings (twice: the first frame after a change settles the level).
    Picture DrawWith(float detailPixels, float shadowDetailTexels) {
        Renderer().Settings().detailPixels = detailPixels;
        Renderer().Settings().shadowDetailTexels = shadowDetailTexels;
        Draw();
        return Draw();
    }
    static int CountWhere(const Picture& p, auto test) {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                n += test(p.At(x, y)) ? 1 : 0;
        return n;
    }
    engine::Camera* camera = nullptr;
};

TEST_F(MeshDetailTests, AFigureNearIsDrawnInFullAndFarAwayWithFewerTrianglesThatStillReadAsIt) {
    const Picture empty = DrawWith(0.0f, 0.0f);
    auto blue = [](glm::ivec4 c) { return c.b > c.r + 60 && c.b > c.g + 20; };
    struct Case {
        const char* what;
        float z;   // the figure's distance ahead of the camera, less 6
        bool full; // drawn in full at the game's settings
    };
    const Case cases[] = {{"near, filling a third of the picture's height", -2.0f, true},
                          {"far, a tenth of it", 22.0f, false},
                          {"farther, about twenty pixels", 32.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::GameObject& hero = PlaceModel("Hero", "Models/Hero.gltf", {0.0f, 0.0f, c.z}, 180.0f);
        const Picture full = DrawWith(0.0f, 0.0f);
        const int fullTriangles = Renderer().LastFrame().meshTriangles;
        const Picture detailed = DrawWith(engine::RenderSettings{}.detailPixels, 0.0f);
        const int triangles = Renderer().LastFrame().meshTriangles;
        detailed.SaveForInspection(std::string("detail-") + std::to_string(static_cast<int>(c.z)));
        full.SaveForInspection(std::string("detail-full-") + std::to_string(static_cast<int>(c.z)));
        const int figure = full.CountDifferent(empty, 8);
        ASSERT_GT(figure, 50) << "the figure is in the picture";
        if (c.full) {
            EXPECT_EQ(triangles, fullTriangles);
            EXPECT_EQ(detailed.CountDifferent(full, 0), 0) << "the near picture is unchanged";
        } else {
            EXPECT_LT(triangles, fullTriangles * 3 / 4);
            // The same figure: few pixels change much, and the jersey shows as much blue.
            EXPECT_LT(detailed.CountDifferent(full, 48), figure / 5);
            const int blueFull = CountWhere(full, blue), blueDetailed = CountWhere(detailed, blue);
            EXPECT_GT(blueFull, 10);
            EXPECT_NEAR(blueDetailed, blueFull, blueFull / 4 + 2);
        }
        engine::World::Current().DestroyImmediate(hero);
    }
}

TEST_F(MeshDetailTests, ShadowCastersTakeCoarserMeshesWithoutMovingTheShadows) {
    auto& course = engine::GameObject::Create("Course").AddComponent<engine::CourseRenderer>();
    course.GetTransform().SetPosition({0.0f, 0.0f, 20.0f});
    course.size = {12.0f, 60.0f};
    camera->GetTransform().SetPosition({0.0f, 6.0f, -4.0f});
    camera->GetTransform().SetEulerAngles({35.0f, 0.0f, 0.0f});
    PlaceModel("Hero", "Models/Hero.gltf", {0.0f, 0.0f, 2.0f}, 180.0f);
    PlaceModel("Enemy", "Models/Enemy.gltf", {1.5f, 0.0f, 4.0f});
    const Picture bare = DrawWith(0.0f, 0.0f);
    const int fullShadowTriangles = Renderer().LastFrame().shadowTriangles;
    const Picture coarse = DrawWith(0.0f, engine::RenderSettings{}.shadowDetailTexels);
    coarse.SaveForInspection("shadow-detail");
    EXPECT_LT(Renderer().LastFrame().shadowTriangles, fullShadowTriangles * 9 / 10);
    Renderer().Settings().shadows = false;
    const Picture unshadowed = DrawWith(0.0f, 0.0f);
    const int shaded = bare.CountDifferent(unshadowed, 8);
    ASSERT_GT(shaded, 500) << "the figures cast shadows";
    // The shadows' outlines may move by a texel: a few pixels change, and none by much.
    EXPECT_LT(coarse.CountDifferent(bare, 8), shaded / 10);
    EXPECT_LT(coarse.CountDifferent(bare, 60), shaded / 50);
}

} // namespace
