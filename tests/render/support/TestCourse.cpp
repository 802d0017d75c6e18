/*
 * Builds a fixed scene in code, so tests can draw the same layout each time and adjust parts of it
 * through the returned pointers. PlaceModel creates the model objects, while the ground, ring, aim
 * line and camera are assembled directly from components. The first hero must exist before the
 * ball, the ring and the aim line, which are all placed relative to it. The returned pointers own
 * nothing and are usable only while the scene's objects live.
 */
#include "render/support/TestCourse.h"

#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/CourseRenderer.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/RingRenderer.h"
#include "platform/resources/TreeBuilder.h"

namespace render_testing {

engine::GameObject& PlaceModel(const char* name, const char* modelPath, const glm::vec3& position,
                               float yawDegrees) {
    engine::GameObject& object = engine::GameObject::Create(name);
    object.GetTransform().SetPosition(position);
    object.GetTransform().SetEulerAngles({0.0f, yawDegrees, 0.0f});
    auto instance = std::make_unique<engine::ModelInstance>();
    // The path is set before Attach, so the object never holds an instance without one.
    instance->modelPath = modelPath;
    object.Attach(std::move(instance), true);
    return object;
}

TestCourse TestCourse::Build(bool withHud) {
    TestCourse course;
    engine::GameObject& ground = engine::GameObject::Create("Course");
    ground.GetTransform().SetPosition({0.0f, 0.0f, 30.0f});
    ground.AddComponent<engine::CourseRenderer>();

    const glm::vec3 heroSpots[] = {
        {0.0f, 0.0f, 0.0f}, {-2.5f, 0.0f, 7.0f}, {2.2f, 0.0f, 14.0f}, {-1.0f, 0.0f, 21.0f}};
    for (const glm::vec3& p : heroSpots)
        course.heroes.push_back(&PlaceModel("Hero", "Models/Hero.gltf", p));
    const glm::vec3 enemySpots[] = {{1.4f, 0.0f, 4.0f}, {-1.2f, 0.0f, 10.5f}, {2.6f, 0.0f, 18.0f}};
    for (const glm::vec3& p : enemySpots)
        course.enemies.push_back(&PlaceModel("Enemy", "Models/Enemy.gltf", p, 180.0f));

    // The ball hangs from a node inside the first hero's model, so it follows that node. If the
    // path is not found, the ball stays unparented at the position given below, and the scene is
    // still complete.
    engine::Transform* socket = course.heroes[0]->GetTransform().Find("Root/Pelvis/Spine/Chest/BallSocket");
    course.ball = &PlaceModel("Ball", "Models/Ball.gltf", {0.0f, 1.2f, 0.3f});
    if (socket) {
        course.ball->GetTransform().SetParent(socket, false);
        course.ball->GetTransform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    }
    course.trail = &course.ball->AddComponent<engine::ParticleEmitter>();
    // With a zero rate the trail emits nothing over time until a test raises it through
    // course.trail.
    course.trail->rateOverTime = 0.0f;
    course.trail->lifetime = 0.5f;
    course.trail->startSize = 0.18f;
    course.trail->endSize = 0.02f;
    course.trail->color = {1.0f, 0.95f, 0.7f, 0.9f};

    // x grows with z, so the coins form a slanted line: z = 3 gives 0.6 * -7 / 6 = -0.7, and z =
    // 16.5 gives 0.65.
    for (float z : {3.0f, 5.5f, 12.0f, 16.5f}) {
        engine::GameObject& coin =
            PlaceModel("Coin", "Models/Coin.gltf", {0.6f * (z - 10.0f) / 6.0f, 0.8f, z}, 30.0f);
        (void)coin;
    }
    PlaceModel("Exit", "Models/Exit.gltf", {0.0f, 0.0f, 27.0f});
    PlaceModel("Cone", "Models/Cone.gltf", {-4.0f, 0.0f, 6.0f});
    PlaceModel("Cone", "Models/Cone.gltf", {4.2f, 0.0f, 11.0f});
    PlaceModel("Spinner", "Models/Spinner.gltf", {-3.6f, 0.0f, 15.0f});
    PlaceModel("Flag", "Models/Flag.gltf", {6.0f, 0.0f, -10.0f});
    PlaceModel("Bench", "Models/Bench.gltf", {-7.5f, 0.0f, 8.0f}, 90.0f);

    engine::GameObject& marker = engine::GameObject::Create("HolderRing");
    marker.GetTransform().SetParent(&course.heroes[0]->GetTransform(), false);
    auto& ring = marker.AddComponent<engine::RingRenderer>();
    ring.pulseSpeed = 1.2f;

    engine::GameObject& aim = engine::GameObject::Create("AimLine");
    course.aimLine = &aim.AddComponent<engine::LineRenderer>();
    // The ends are fixed points taken from the first two hero spots, so moving a hero later does
    // not move the line. The 0.1 lift keeps it above the heroes' ground height of 0.
    course.aimLine->SetPosition(0, heroSpots[0] + glm::vec3(0.0f, 0.1f, 0.0f));
    course.aimLine->SetPosition(1, heroSpots[1] + glm::vec3(0.0f, 0.1f, 0.0f));
    course.aimLine->width = 0.22f;
    course.aimLine->color = {1.0f, 0.85f, 0.15f, 0.95f};
    course.aimLine->dashLength = 0.5f;
    course.aimLine->gapLength = 0.3f;
    course.aimLine->scrollSpeed = 1.5f;

    engine::GameObject& rig = engine::GameObject::Create("CameraRig");
    rig.GetTransform().SetPosition({0.0f, 0.0f, 0.0f});
    engine::GameObject& cam = engine::GameObject::Create("Camera");
    cam.GetTransform().SetParent(&rig.GetTransform(), false);
    // From 12 up, a 55 degree downward pitch meets the ground 12 / tan(55) = 8.4 ahead, at about z
    // = 0.4, so the view centres near the first hero. Moving the rig carries the camera along at
    // this offset.
    cam.GetTransform().SetLocalPosition({0.0f, 12.0f, -8.0f});
    cam.GetTransform().SetLocalEulerAngles({55.0f, 0.0f, 0.0f});
    course.camera = &cam.AddComponent<engine::Camera>();

    if (withHud) engine::Instantiate("Prefabs/UI/MainUI");
    return course;
}

} // namespace render_testing
