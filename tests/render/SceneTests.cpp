// The 3D part as drawn: colour slots per renderer, things where the camera says they are,
// lines and particles, the course's lines.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CourseRenderer.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelAsset.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Renderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"

#include <algorithm>

using namespace render_testing;

namespace {

class SceneTests : public RenderFixture {
protected:
    // A camera 6 units back from the origin, level, looking along +z.
    engine::Camera& LevelCamera() {
        engine::GameObject& object = engine::GameObject::Create("Camera");
        object.GetTransform().SetPosition({0.0f, 1.0f, -6.0f});
        return object.AddComponent<engine::Camera>();
    }
    static glm::ivec2 Pixel(const engine::Camera& camera, const glm::vec3& world) {
        const glm::vec3 s = camera.WorldToScreenPoint(world);
        return {static_cast<int>(s.x), static_cast<int>(s.y)};
    }
    static bool Near(const glm::ivec4& a, const glm::ivec4& b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
};

TEST_F(SceneTests, AColourOverrideChangesOneRendererOnly) {
    engine::Camera& camera = LevelCamera();
    engine::GameObject& left = PlaceModel("Left", "Models/Cone.gltf", {-1.2f, 0.0f, 0.0f});
    engine::GameObject& right = PlaceModel("Right", "Models/Cone.gltf", {1.2f, 0.0f, 0.0f});
    Draw();
    const Picture before = Draw();
    engine::MeshRenderer* leftRenderer = left.GetComponentInChildren<engine::MeshRenderer>();
    engine::MeshRenderer* rightRenderer = right.GetComponentInChildren<engine::MeshRenderer>();
    ASSERT_TRUE(leftRenderer && rightRenderer);
    ASSERT_EQ(leftRenderer->model, rightRenderer->model) << "the two share one model";
    const glm::vec4 shared = leftRenderer->model->meshes[0].primitives[0].baseColor;

    leftRenderer->SetColor(1, {0.0f, 0.0f, 1.0f, 1.0f});
    const Picture after = Draw();
    after.SaveForInspection("override");
    auto count = [](const Picture& p, bool blue) {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width / 2; ++x) {
                const glm::ivec4 c = p.At(x, y);
                n += blue ? (c.b > c.r + 80 && c.b > c.g + 80) : (c.r > c.b + 80 && c.r > c.g + 40);
            }
        return n;
    };
    EXPECT_EQ(count(before, true), 0) << "no blue before";
    EXPECT_GT(count(before, false), 60) << "an orange cone on the left";
    EXPECT_GT(count(after, true), 60) << "the left cone turned blue";
    EXPECT_EQ(count(after, false), 0);
    const glm::ivec2 r = Pixel(camera, {1.2f, 0.25f, 0.0f});
    // Nothing on the right half changes: the other renderer keeps the model's colour.
    int changed = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = after.width / 2; x < after.width; ++x)
            changed += after.At(x, y) != before.At(x, y);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(after.At(r.x, r.y), before.At(r.x, r.y));
    EXPECT_EQ(leftRenderer->model->meshes[0].primitives[0].baseColor, shared)
        << "the shared model is untouched";
}

TEST_F(SceneTests, ThingsAreDrawnWhereTheCameraSaysTheyAre) {
    struct Case {
        glm::vec3 position;
    } cases[] = {{{0.0f, 1.0f, 4.0f}}, {{-2.0f, 2.5f, 6.0f}}, {{1.5f, -0.5f, 3.0f}}, {{0.8f, 3.0f, 10.0f}}};
    engine::Camera& camera = LevelCamera();
    camera.SetFieldOfView(50.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x);
        engine::GameObject& ball = PlaceModel("Ball", "Models/Ball.gltf", c.position);
        ball.GetTransform().SetLocalScale(glm::vec3(3.0f));
        const Picture withBall = Draw();
        ball.SetActive(false);
        const Picture without = Draw();
        const glm::ivec2 at = Pixel(camera, c.position);
        ASSERT_GE(at.x, 0);
        ASSERT_LT(at.x, kWidth);
        EXPECT_FALSE(Near(withBall.At(at.x, at.y), without.At(at.x, at.y), 10))
            << "the ball covers its projected centre";
        // ... and a point well outside its projected radius is untouched.
        const glm::ivec2 aside = Pixel(camera, c.position + glm::vec3(1.5f, 0.0f, 0.0f));
        EXPECT_EQ(withBall.At(aside.x, aside.y), without.At(aside.x, aside.y));
        engine::World::Current().DestroyImmediate(ball);
    }
}

TEST_F(SceneTests, LinesAndParticlesShowWhereTheyAre) {
    engine::Camera& camera = LevelCamera();
    World().SetTimeScale(0.0f);
    const Picture empty = Draw();

    auto& line = engine::GameObject::Create("Aim").AddComponent<engine::LineRenderer>();
    line.SetPosition(0, {-2.0f, 0.0f, 2.0f});
    line.SetPosition(1, {2.0f, 2.0f, 2.0f});
    line.width = 0.2f;
    line.color = {1.0f, 0.0f, 0.0f, 1.0f};
    const Picture solid = Draw();
    for (float t : {0.1f, 0.5f, 0.9f}) {
        const glm::ivec2 p = Pixel(camera, glm::mix(line.GetPosition(0), line.GetPosition(1), t));
        EXPECT_GT(solid.At(p.x, p.y).r, 200) << "along the line at " << t;
        EXPECT_LT(solid.At(p.x, p.y).g, 80) << "along the line at " << t;
    }
    const glm::ivec2 off = Pixel(camera, {0.0f, -1.0f, 2.0f});
    EXPECT_EQ(solid.At(off.x, off.y), empty.At(off.x, off.y));

    // Dashes leave gaps; their number follows the dash and gap lengths.
    line.dashLength = 0.5f;
    line.gapLength = 0.5f;
    const Picture dashed = Draw();
    dashed.SaveForInspection("dashed");
    int onOff = 0;
    bool was = false;
    for (int i = 0; i <= 400; ++i) {
        const glm::ivec2 p = Pixel(camera, glm::mix(line.GetPosition(0), line.GetPosition(1), i / 400.0f));
        const glm::ivec4 c = dashed.At(p.x, p.y);
        const bool red = c.r > 200 && c.g < 80;
        onOff += red != was;
        was = red;
    }
    // 4.47 units: four and a half dash periods, so four or five dashes.
    EXPECT_GE(onOff / 2, 4);
    EXPECT_LE(onOff / 2, 5);
    line.GetGameObject().SetActive(false);

    auto& emitter = engine::GameObject::Create("Burst").AddComponent<engine::ParticleEmitter>();
    emitter.GetTransform().SetPosition({0.0f, 1.0f, 3.0f});
    emitter.SetEmitting(false);
    emitter.color = {0.0f, 1.0f, 0.0f, 1.0f};
    emitter.startSize = emitter.endSize = 0.6f;
    emitter.lifetime = 10.0f;
    emitter.Emit(1);
    const Picture burst = Draw();
    const glm::ivec2 p = Pixel(camera, {0.0f, 1.0f, 3.0f});
    EXPECT_GT(burst.At(p.x, p.y).g, 200);
    EXPECT_EQ(Renderer().LastFrame().particles, 1);
    emitter.Clear();
    EXPECT_EQ(Draw().At(p.x, p.y), empty.At(p.x, p.y)) << "gone with the particle";
}

// The particles', lines' and rings' programs are drawn once in the first frame with a scene so
// that the frame that first shows one costs no more than the next; nothing of it may show, in
// that frame or after it.
TEST_F(SceneTests, MakingTheBlendedProgramsReadyLeavesThePictureAsItWas) {
    World().SetTimeScale(0.0f);
    const TestCourse level = TestCourse::Build(false);
    ASSERT_NE(level.trail, nullptr);
    ASSERT_NE(level.aimLine, nullptr);
    level.trail->Emit(12);
    Renderer().Settings().prepareBlendedPrograms = false;
    Draw(); // the first frame settles the levels of detail
    const Picture unprepared = Draw();
    EXPECT_FALSE(Renderer().LastFrame().preparedBlendedPrograms);
    EXPECT_GT(Renderer().LastFrame().particles, 0) << "the trail, the aim line and the ring are in the picture";

    Renderer().Settings().prepareBlendedPrograms = true;
    const Picture prepared = Draw();
    EXPECT_TRUE(Renderer().LastFrame().preparedBlendedPrograms);
    EXPECT_EQ(prepared.CountDifferent(unprepared, 0), 0);
    const Picture after = Draw();
    EXPECT_FALSE(Renderer().LastFrame().preparedBlendedPrograms) << "once";
    EXPECT_EQ(after.CountDifferent(unprepared, 0), 0);
}

TEST_F(SceneTests, TheCourseShowsItsLinesAndTheShadowsOfWhatStandsOnIt) {
    engine::GameObject& cameraObject = engine::GameObject::Create("Camera");
    cameraObject.GetTransform().SetPosition({0.0f, 12.0f, -4.0f});
    cameraObject.GetTransform().SetEulerAngles({60.0f, 0.0f, 0.0f});
    auto& camera = cameraObject.AddComponent<engine::Camera>();
    auto& course = engine::GameObject::Create("Course").AddComponent<engine::CourseRenderer>();
    course.GetTransform().SetPosition({0.0f, 0.0f, 20.0f});
    course.size = {12.0f, 60.0f};
    course.lineSpacing = 10.0f;
    const Picture grass = Draw();
    // A cross line at z = 0 (the pitch starts at z = -10) and the side line at x = 6.
    const glm::ivec2 crossLine = Pixel(camera, {0.0f, 0.0f, 0.0f});
    const glm::ivec2 sideLine = Pixel(camera, {6.0f - course.lineWidth * 0.5f, 0.0f, 16.0f});
    const glm::ivec2 turf = Pixel(camera, {0.0f, 0.0f, 5.0f});
    EXPECT_GT(grass.At(crossLine.x, crossLine.y).b, 180) << "white line";
    EXPECT_GT(grass.At(sideLine.x, sideLine.y).b, 180) << "white line";
    const glm::ivec4 g = grass.At(turf.x, turf.y);
    EXPECT_GT(g.g, g.r + 40) << "green turf";
    EXPECT_GT(g.g, g.b + 40);

    // A cone casts a shadow away from the light, onto the turf.
    PlaceModel("Cone", "Models/Cone.gltf", {0.0f, 0.0f, 5.0f}).GetTransform().SetLocalScale(glm::vec3(3.0f));
    const Picture shaded = Draw();
    shaded.SaveForInspection("shadow");
    // Where the light, passing the cone's middle, meets the ground.
    const glm::vec3 light = glm::normalize(Renderer().Settings().lightDirection);
    const glm::vec3 middle{0.0f, 0.6f, 5.0f};
    const glm::vec3 shadowSpot = middle + light * (middle.y / -light.y);
    const glm::ivec2 s = Pixel(camera, shadowSpot);
    const glm::vec4 lit = grass.Mean(s.x - 2, s.y - 2, s.x + 3, s.y + 3);
    const glm::vec4 dark = shaded.Mean(s.x - 2, s.y - 2, s.x + 3, s.y + 3);
    EXPECT_LT(dark.g, lit.g - 25) << "the turf is darker in the cone's shadow";
}

// The course is shaded with the shadow map only inside the window rectangles that can hold a
// caster's shadow. Casters whose shadows fall away from them (a ball in the air, a tall post, a
// post just outside the view, one beside a camera looking along the ground, whose shadow runs
// from behind the camera into the view) must darken the same pixels as a course shaded with it
// all over, from above and from near the ground.
TEST_F(SceneTests, TheCourseShadedWhereShadowsCanFallTakesEveryShadowOfTheCourseShadedAllOver) {
    engine::GameObject& cameraObject = engine::GameObject::Create("Camera");
    cameraObject.AddComponent<engine::Camera>();
    auto& course = engine::GameObject::Create("Course").AddComponent<engine::CourseRenderer>();
    course.GetTransform().SetPosition({0.0f, 0.0f, 20.0f});
    course.size = {12.0f, 60.0f};
    struct View {
        const char* name;
        glm::vec3 position, angles;
    };
    const View views[] = {{"from above", {0.0f, 12.0f, -4.0f}, {60.0f, 0.0f, 0.0f}},
                          {"along the ground", {0.0f, 1.5f, -3.0f}, {8.0f, 0.0f, 0.0f}}};
    std::vector<Picture> bare;
    for (const View& view : views) {
        cameraObject.GetTransform().SetPosition(view.position);
        cameraObject.GetTransform().SetEulerAngles(view.angles);
        bare.push_back(Draw());
    }

    PlaceModel("Cone", "Models/Cone.gltf", {0.0f, 0.0f, 5.0f}).GetTransform().SetLocalScale(glm::vec3(3.0f));
    PlaceModel("Ball", "Models/Ball.gltf", {-2.5f, 3.0f, 9.0f}).GetTransform().SetLocalScale(glm::vec3(4.0f));
    PlaceModel("Post", "Models/Post.gltf", {2.5f, 0.0f, 1.0f}).GetTransform().SetLocalScale(glm::vec3(2.0f));
    PlaceModel("Outside", "Models/Post.gltf", {-7.5f, 0.0f, 4.0f}).GetTransform().SetLocalScale(glm::vec3(2.0f));
    PlaceModel("Beside", "Models/Post.gltf", {-1.0f, 0.0f, -2.5f}).GetTransform().SetLocalScale(glm::vec3(3.0f));
    for (size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(views[i].name);
        cameraObject.GetTransform().SetPosition(views[i].position);
        cameraObject.GetTransform().SetEulerAngles(views[i].angles);
        Renderer().Settings().courseShadowRectsLimit = 1.0f;
        const Picture inRects = Draw();
        inRects.SaveForInspection(std::string("shadows-in-rectangles-") + (i == 0 ? "above" : "ground"));
        EXPECT_GT(Renderer().LastFrame().courseShadowRects, 0) << "the shadows were drawn in rectangles";

        Renderer().Settings().courseShadowRectsLimit = 0.0f;
        const Picture allOver = Draw();
        EXPECT_EQ(Renderer().LastFrame().courseShadowRects, 0) << "the course was shaded with shadows all over";
        EXPECT_GT(allOver.CountDifferent(bare[i], 8), 500) << "the casters stand there and throw shadows";
        EXPECT_EQ(inRects.CountDifferent(allOver, 2), 0);
    }
}

} // namespace

// The sky is drawn only inside the window rectangle that the course leaves open. Looking down
// onto the course it is not drawn at all; looking along the ground, past the course's end with
// the camera rolled, and up into the sky, the picture must be the one with the sky drawn over
// the whole window, to the pixel.
TEST_F(SceneTests, TheSkyDrawnWhereTheCourseLeavesTheWindowOpenIsTheSkyDrawnAllOver) {
    engine::GameObject& cameraObject = engine::GameObject::Create("Camera");
    cameraObject.AddComponent<engine::Camera>();
    auto& course = engine::GameObject::Create("Course").AddComponent<engine::CourseRenderer>();
    course.GetTransform().SetPosition({0.0f, 0.0f, 20.0f});
    course.size = {12.0f, 60.0f};
    course.surroundSize = 0.0f; // the quad ends 30 units round its centre: the ground shows past it
    PlaceModel("Cone", "Models/Cone.gltf", {0.0f, 0.0f, 5.0f}).GetTransform().SetLocalScale(glm::vec3(3.0f));
    enum class Sky { None, Part, All };
    struct View {
        const char* name;
        glm::vec3 position, angles;
        Sky sky;
    };
    const View views[] = {
        {"down onto the course", {0.0f, 12.0f, -4.0f}, {60.0f, 0.0f, 0.0f}, Sky::None},
        {"along the ground", {0.0f, 1.5f, -3.0f}, {8.0f, 0.0f, 0.0f}, Sky::Part},
        {"rolled, past the course's end", {3.0f, 2.0f, 38.0f}, {12.0f, 25.0f, 30.0f}, Sky::Part},
        {"across the course, rolled the other way", {-20.0f, 6.0f, 20.0f}, {10.0f, 90.0f, -15.0f}, Sky::Part},
        {"up into the sky", {0.0f, 2.0f, 0.0f}, {-50.0f, 0.0f, 0.0f}, Sky::All},
    };
    const int window = kWidth * kHeight;
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        cameraObject.GetTransform().SetPosition(view.position);
        cameraObject.GetTransform().SetEulerAngles(view.angles);
        Renderer().Settings().boundSky = true;
        Draw(); // one frame to settle after the camera moved, as the tests above draw once first
        const Picture bounded = Draw();
        const int skyPixels = Renderer().LastFrame().skyPixels;
        switch (view.sky) {
        case Sky::None: EXPECT_EQ(skyPixels, 0); break;
        case Sky::Part:
            EXPECT_GT(skyPixels, 0);
            EXPECT_LT(skyPixels, window * 9 / 10) << "the sky's rectangle leaves out the course below it";
            break;
        case Sky::All: EXPECT_EQ(skyPixels, window); break;
        }
        Renderer().Settings().boundSky = false;
        const Picture allOver = Draw();
        bounded.SaveForInspection(std::string("sky-bounded-") + std::to_string(&view - views));
        allOver.SaveForInspection(std::string("sky-all-over-") + std::to_string(&view - views));
        EXPECT_EQ(Renderer().LastFrame().skyPixels, window);
        EXPECT_EQ(bounded.CountDifferent(allOver, 0), 0);
    }
}
