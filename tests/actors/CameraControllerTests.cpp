/*
 * Builds a small camera rig from JSON in a test world, steps physics or frames, and compares the
 * rig, its camera and the field of view with numbers worked out by hand. The fixture owns the
 * world, and rigs and targets are created in it. Following and the horizon to top-down blend are
 * driven by physics steps of 0.02 s, while the field of view effect and the shake are driven by
 * frames. Following moves the rig itself; the sideways offset, blend and shake move the camera
 * beneath it, so the tests read two different transforms.
 */
#include "actors/CameraController.h"
#include "actors/support/ActorWorld.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

using actors_test::RefTo;
using handoff::CameraController;

namespace {

// Tests fill this with designated initializers, which C++ requires in declaration order, so moving
// a field here breaks the callers that name several.
struct RigSetup {
    bool onlyZFollowing = false;
    bool cameraChanging = false;
    float xOffsetMult = 0.0f;
    float defaultFov = 60.0f;
    // Differs from defaultFov on purpose: a rig that merely kept its camera's own 45 degrees would
    // fail the starting field of view test.
    float templateCameraFov = 45.0f;
    glm::vec3 rigPosition{0.0f};
    glm::vec3 cameraLocal{0.0f, 2.0f, -5.0f};
};

// One unit further back than the default cameraLocal, so a camera that never received the horizon
// pose cannot pass for one that did.
const glm::vec3 kHorizonPos{0.0f, 2.0f, -6.0f};
const glm::vec3 kHorizonRot{10.0f, 0.0f, 0.0f};
const glm::vec3 kTopDownPos{0.0f, 12.0f, -8.0f};
const glm::vec3 kTopDownRot{60.0f, 0.0f, 0.0f};

// The names given to RefTo must match the child names below, because the controller finds its
// camera and its two blend poses through them. The effect value of 70 and speed of 20, and the
// shake duration of 0.3, are what the timings in the tests are calculated from.
nlohmann::json RigTree(const RigSetup& s) {
    auto vec = [](const glm::vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); };
    return {{"name", "CameraRig"},
            {"transform", {{"position", vec(s.rigPosition)}}},
            {"components",
             {{{"type", "CameraController"},
               {"fields",
                {{"camera", RefTo("Camera")},
                 {"fovEffectValue", 70.0},
                 {"fovEffectSpeed", 20.0},
                 {"onlyZFollowing", s.onlyZFollowing},
                 {"cameraChanging", s.cameraChanging},
                 {"horizonCamera", RefTo("Horizon")},
                 {"topDownCamera", RefTo("TopDown")},
                 {"cameraChangingRangeZ", 2.0},
                 {"xOffsetMult", s.xOffsetMult},
                 {"defaultFov", s.defaultFov},
                 {"shakeDuration", 0.3},
                 {"shakeStrength", 0.5},
                 {"shakeRandomness", 90.0},
                 {"shakeVibrato", 10}}}}}},
            {"children",
             {{{"name", "Camera"},
               {"transform", {{"position", vec(s.cameraLocal)}}},
               {"components", {{{"type", "Camera"}, {"fields", {{"fieldOfView", s.templateCameraFov}}}}}}},
              {{"name", "Horizon"},
               {"transform", {{"position", vec(kHorizonPos)}, {"rotation", vec(kHorizonRot)}}}},
              {{"name", "TopDown"},
               {"transform", {{"position", vec(kTopDownPos)}, {"rotation", vec(kTopDownRot)}}}}}}};
}

class CameraControllerTests : public ::testing::Test {
protected:
    // Loops call this repeatedly without destroying the previous rig, so each case must read only
    // the reference it has just received. The controller pointer is dereferenced unchecked, which
    // relies on RigTree listing that component on the root node.
    CameraController& MakeRig(const RigSetup& setup = {}) {
        return *world.Build(RigTree(setup)).GetComponent<CameraController>();
    }
    engine::GameObject& Target(const glm::vec3& position) { return world.Node("Ball", position); }
    // Asks the rig for its camera on each call, so after ReplaceCamera it yields the scene
    // camera's transform rather than the template's.
    static engine::Transform& Cam(CameraController& rig) { return rig.GetCamera()->GetTransform(); }
    static float Fov(CameraController& rig) { return rig.GetCamera()->FieldOfView(); }

    actors_test::ActorWorld world;
};

TEST_F(CameraControllerTests, TheCameraStartsAtTheDefaultFieldOfView) {
    // Two values are tried so that a fixed 60 in the controller could not pass, and no frame is
    // run before the check.
    for (float defaultFov : {60.0f, 50.0f}) {
        CameraController& rig = MakeRig({.defaultFov = defaultFov, .templateCameraFov = 45.0f});
        EXPECT_EQ(Fov(rig), defaultFov) << "set when the rig is created, before any frame";
    }
}

// One step covers (distance + 1)³ × 0.02, capped at the distance itself. For the last case that
// allowance is 1.01³ × 0.02, about 0.0206, which exceeds the 0.01 left, so the rig lands on the
// target instead of overshooting.
TEST_F(CameraControllerTests, FullFollowingCatchesUpByTheCubeOfTheDistance) {
    struct Case {
        const char* what;
        glm::vec3 target;
        float expectedMove; // along the way to the target, in one step
    };
    const Case cases[] = {
        {"one unit away: 8 × 0.02", {1, 0, 0}, 0.16f},
        {"two units away: 27 × 0.02", {0, 0, 2}, 0.54f},
        {"three units away on a diagonal: 64 × 0.02", {0, 3 * 0.6f, 3 * 0.8f}, 1.28f},
        {"nearer than the allowance: lands on the target", {0, 0.01f, 0}, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraController& rig = MakeRig({.onlyZFollowing = false});
        rig.SetFollowingTarget(&Target(c.target));
        world.PhysicsSteps(1);
        // The rig starts at the origin, so the normalized target is also the direction of travel.
        // In the diagonal case 0.6 and 0.8 form a unit vector, which makes the distance exactly
        // three.
        const glm::vec3 expected = glm::normalize(c.target) * c.expectedMove;
        EXPECT_VEC3_NEAR(rig.GetTransform().Position(), expected, 1e-4f);
    }
}

// The allowance comes from the target's z in the world, not from its distance to the rig. With the
// rig at 10 and the target at 10.5, 11.5³ × 0.02 is about 30, so the rig arrives at once; a
// distance of 0.5 would have allowed only 0.0675. Below z = -1 the cube turns negative, and the
// rig must stay put instead of moving backwards.
TEST_F(CameraControllerTests, ZOnlyFollowingMovesAlongZByTheCubeOfTheAbsoluteZAndNeverBack) {
    struct Case {
        const char* what;
        float rigZ;
        glm::vec3 target;
        float expectedZ;
    };
    const Case cases[] = {
        {"ahead: (5 + 1)³ × 0.02 = 4.32", 0.0f, {3, 1, 5}, 4.32f},
        {"near the start the allowance is small: 1.5³ × 0.02", 0.0f, {2, 0, 0.5f}, 0.0675f},
        {"far along the course the rig lands on the target's z", 10.0f, {0, 0, 10.5f}, 10.5f},
        {"a target behind the rig leaves it where it is", 4.0f, {0, 0, 1}, 4.0f},
        {"below z = -1 the rig stands rather than run away", -3.0f, {0, 0, -2.5f}, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rig's x and y of 1 and 3 differ from every target's, so following along another axis
        // would show up in the comparison.
        CameraController& rig = MakeRig({.onlyZFollowing = true, .rigPosition = {1, 3, c.rigZ}});
        rig.SetFollowingTarget(&Target(c.target));
        world.PhysicsSteps(1);
        EXPECT_VEC3_NEAR(rig.GetTransform().Position(), glm::vec3(1, 3, c.expectedZ), 1e-4f);
    }
}

TEST_F(CameraControllerTests, ZOnlyFollowingOffsetsTheCameraSidewaysOnlyForAPositiveFactor) {
    struct Case {
        float xOffsetMult;
        float expectedCameraX;
    };
    const Case cases[] = {{1.5f, 1.0f}, {0.0f, 0.7f}, {-1.0f, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xOffsetMult);
        CameraController& rig =
            MakeRig({.onlyZFollowing = true, .xOffsetMult = c.xOffsetMult, .cameraLocal = {0.7f, 2, -5}});
        rig.SetFollowingTarget(&Target({2.5f, 0, 3}));
        world.PhysicsSteps(1);
        EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), glm::vec3(c.expectedCameraX, 2, -5), 1e-5f);
    }
}

TEST_F(CameraControllerTests, TheBlendRunsLinearlyFromHorizonToTopDownAfterItStarts) {
    CameraController& rig = MakeRig({.cameraChanging = true});
    // The camera was built at z = -5, so reaching -6 after a single step shows that the horizon
    // pose is applied before the blend is started.
    world.PhysicsSteps(1);
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), kHorizonPos, 1e-5f)
        << "the horizon pose from the first activation";
    // These 30 steps must not count towards the blend, otherwise the halfway check below would
    // find the camera too far along.
    world.PhysicsSteps(30);
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), kHorizonPos, 1e-5f) << "waiting for the level to start";

    rig.StartCameraChangingAnim();
    world.PhysicsSteps(50); // 1 s of the 2 s blend
    // Halfway between the two poses is (0, 7, -7), and the pitch is halfway between 10 and 60
    // degrees, which is 35.
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), (kHorizonPos + kTopDownPos) * 0.5f, 1e-3f);
    EXPECT_LT(engine::AngleBetween(Cam(rig).LocalRotation(), engine::QuatFromEuler({35, 0, 0})), 0.05f);
    world.PhysicsSteps(50);
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), kTopDownPos, 1e-4f);
    // The final pose is written in every later step, whatever moved the camera meanwhile.
    Cam(rig).SetLocalPosition({5, 5, 5});
    world.PhysicsSteps(1);
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), kTopDownPos, 1e-4f);
    EXPECT_LT(engine::AngleBetween(Cam(rig).LocalRotation(), engine::QuatFromEuler(kTopDownRot)), 0.01f);
}

// The blend must not depend on following: 100 steps of 0.02 s complete its two seconds although no
// target was ever set, and the rig keeps its starting z of 3 exactly.
TEST_F(CameraControllerTests, WithoutATargetTheRigStandsButTheBlendStillRuns) {
    CameraController& rig =
        MakeRig({.onlyZFollowing = true, .cameraChanging = true, .rigPosition = {0, 0, 3}});
    world.PhysicsSteps(1);
    rig.StartCameraChangingAnim();
    world.PhysicsSteps(100);
    EXPECT_EQ(rig.GetTransform().Position(), glm::vec3(0, 0, 3));
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), kTopDownPos, 1e-4f);
}

TEST_F(CameraControllerTests, TheBlendOverwritesTheSidewaysOffset) {
    // A positive factor and a target off to the side switch the sideways offset on, yet the final
    // local x must be the top-down pose's 0. Both write the same local position, so the blend has
    // to have the last word in a step.
    CameraController& rig = MakeRig({.onlyZFollowing = true, .cameraChanging = true, .xOffsetMult = 2.0f});
    rig.SetFollowingTarget(&Target({3, 0, 1}));
    world.PhysicsSteps(1);
    rig.StartCameraChangingAnim();
    world.PhysicsSteps(100);
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), kTopDownPos, 1e-4f);
}

TEST_F(CameraControllerTests, TheFovEffectMovesAtItsSpeedAndBack) {
    CameraController& rig = MakeRig();
    rig.SetFovEffectActive(true); // 60 to 70 at 20°/s: half a second
    // At 20 degrees a second the value is near 65 after 0.25 s and near 69 after 0.45 s, so the
    // strict bounds leave room for a frame either way. By 0.55 s it must equal 70 exactly, meaning
    // that the last step is clamped to the goal.
    world.RunFor(0.25);
    EXPECT_GT(Fov(rig), 60.0f);
    EXPECT_LT(Fov(rig), 70.0f);
    world.RunFor(0.2);
    EXPECT_LT(Fov(rig), 70.0f) << "still on its way at 0.45 s";
    world.RunFor(0.1);
    EXPECT_EQ(Fov(rig), 70.0f);

    rig.SetFovEffectActive(false);
    world.RunFor(0.6);
    EXPECT_EQ(Fov(rig), 60.0f);
}

TEST_F(CameraControllerTests, TheFovEffectTurnedOffMidwaySettlesAtTheDefault) {
    CameraController& rig = MakeRig();
    rig.SetFovEffectActive(true);
    // Turned off at about 65 degrees, the effect needs roughly a quarter of a second to return, so
    // one second is ample for it to settle.
    world.RunFor(0.25);
    rig.SetFovEffectActive(false);
    world.RunFor(1.0);
    EXPECT_NEAR(Fov(rig), 60.0f, 1e-4f);
}

TEST_F(CameraControllerTests, ReplaceCameraTakesOverTheScenesCameraWithTheRigsPose) {
    CameraController& rig = MakeRig({.rigPosition = {0, 0, 4}, .cameraLocal = {1, 2, -5}});
    engine::Camera& own = *rig.GetCamera();
    // The pose and field of view must be changed before ReplaceCamera, since that call reads them
    // from the old camera and Cam(rig) refers to the new one afterwards.
    Cam(rig).SetLocalEulerAngles({15, 5, 0});
    own.SetFieldOfView(64.0f);
    engine::GameObject& sceneCamObject = world.Node("Main Camera", {30, 30, 30});
    engine::Camera& sceneCam = sceneCamObject.AddComponent<engine::Camera>();
    // A value of 80 differs from the 64 set on the rig's own camera, so the check after the
    // replacement tells which of the two was kept.
    sceneCam.SetFieldOfView(80.0f);

    rig.ReplaceCamera(sceneCam);
    EXPECT_EQ(rig.GetCamera(), &sceneCam);
    EXPECT_FALSE(own.GetGameObject().ActiveSelf()) << "the template's camera is switched off";
    EXPECT_TRUE(own.IsAlive()) << "and kept";
    EXPECT_TRUE(sceneCamObject.ActiveSelf());
    EXPECT_EQ(sceneCam.GetTransform().Parent(), &rig.GetTransform());
    EXPECT_VEC3_NEAR(sceneCam.GetTransform().LocalPosition(), glm::vec3(1, 2, -5), 1e-5f);
    EXPECT_LT(
        engine::AngleBetween(sceneCam.GetTransform().LocalRotation(), engine::QuatFromEuler({15, 5, 0})),
        0.01f);
    EXPECT_EQ(sceneCam.FieldOfView(), 64.0f);

    // The rig now drives the camera it took over.
    rig.SetFovEffectActive(true);
    // From 64 to 70 at 20 degrees a second takes 0.3 s, well within this second. The old camera
    // staying at 64 shows that the rig no longer writes to it.
    world.RunFor(1.0);
    EXPECT_EQ(sceneCam.FieldOfView(), 70.0f);
    EXPECT_EQ(own.FieldOfView(), 64.0f);
}

// A point `z` in front of the camera whose viewport x, by the camera's own conversion, is
// exactly `viewportX`: found from the inverse conversion, then nudged one float at a time.
glm::vec3 PointAtViewportX(const engine::Camera& cam, float viewportX, float z) {
    glm::vec3 p = cam.ViewportToWorldPoint({viewportX, 0.5f, z});
    // The limit ends the search when rounding makes the result jump across the wanted value, which
    // would otherwise swing between two neighbouring floats forever.
    for (int i = 0; i < 1000; ++i) {
        const float x = cam.WorldToViewportPoint(p).x;
        if (x == viewportX) return p;
        // Stepping this way assumes that viewport x grows with world x, which holds for a camera
        // without a turn, as in the test that uses it.
        p.x = std::nextafter(p.x, x < viewportX ? 1e9f : -1e9f);
    }
    ADD_FAILURE() << "no point lands exactly on viewport x " << viewportX;
    return p;
}

TEST_F(CameraControllerTests, APointIsInViewInFrontAndInsideTheViewportWithoutItsFarEdges) {
    // With both the rig and its camera at the origin, world coordinates equal camera coordinates,
    // so the cases can be written directly as points in front of the lens.
    CameraController& rig = MakeRig({.cameraLocal = {0, 0, 0}});
    const engine::Camera& cam = *rig.GetCamera();
    const float z = 4.0f;
    const glm::vec3 leftEdge = PointAtViewportX(cam, 0.0f, z);
    const glm::vec3 rightEdge = PointAtViewportX(cam, 1.0f, z);
    // Taken at viewport x 0.5, so it lies on the centre line and scaling its y is enough to cross
    // the top edge, or the bottom one when the sign is flipped.
    const glm::vec3 top = cam.ViewportToWorldPoint({0.5f, 1.0f, z});
    struct Case {
        const char* what;
        glm::vec3 point;
        bool inView;
    };
    // The viewport is half open: x = 0 belongs to it and x = 1 does not. The exact edge points and
    // the single float step inwards from the right edge separate "less than" from "less than or
    // equal", which rounder numbers would not.
    const Case cases[] = {
        {"straight ahead", {0, 0, z}, true},
        {"behind the camera", {0, 0, -z}, false},
        {"on the camera plane", {0, 0, 0}, false},
        {"viewport x 0 is inside", leftEdge, true},
        {"viewport x 1 is outside", rightEdge, false},
        {"just inside the right edge", {std::nextafter(rightEdge.x, 0.0f), 0, z}, true},
        {"beyond the left edge", {leftEdge.x * 1.01f, 0, z}, false},
        {"above the top edge", top * glm::vec3(1, 1.01f, 1), false},
        {"just below the top", top * glm::vec3(1, 0.99f, 1), true},
        {"below the bottom edge", top * glm::vec3(1, -1.01f, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.IsPointInView(c.point), c.inView) << c.what;

    // The camera's own turn counts: facing back, the point behind is the one in view.
    Cam(rig).SetLocalEulerAngles({0, 180, 0});
    EXPECT_TRUE(rig.IsPointInView({0, 0, -z}));
    EXPECT_FALSE(rig.IsPointInView({0, 0, z}));
}

TEST_F(CameraControllerTests, TheShakeMovesTheCameraAndReturnsItWhereItStood) {
    CameraController& rig = MakeRig({.cameraLocal = {0, 2, -5}});
    rig.PlayShakingAnim();
    bool moved = false;
    // Twelve frames are about 0.2 s, inside the 0.3 s shake. The flag keeps any displacement seen
    // on the way, since a shake may pass close to its origin in a particular frame.
    for (int i = 0; i < 12; ++i) {
        world.Frames(1);
        moved = moved || glm::distance(Cam(rig).LocalPosition(), glm::vec3(0, 2, -5)) > 0.01f;
    }
    EXPECT_TRUE(moved);
    world.RunFor(0.5);
    EXPECT_VEC3_NEAR(Cam(rig).LocalPosition(), glm::vec3(0, 2, -5), 1e-5f);
}

} // namespace
