/*
 * Moves a rig node after its target in physics steps and poses the camera beneath it. Each step
 * Follow moves the rig first, then Blend sets the camera's local pose between two reference nodes,
 * so an active blend replaces the sideways offset Follow has just written. Blend needs both the
 * template switch and a call to StartCameraChangingAnim. The field-of-view changes and the shake
 * run as tweens on whichever camera the reference holds, which ReplaceCamera can swap.
 */
#include "actors/CameraController.h"

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/tween/Tweens.h"

#include <algorithm>
#include <cmath>

namespace handoff {

ENGINE_REGISTER_COMPONENT(CameraController);

namespace {

// In z-only following the camera's sideways offset is xOffsetMult × the followed x divided
// by this.
constexpr float kXOffsetDivisor = 3.75f;

// The catch-up allowance of one step: the cube of (base + 1). Below a base of -1 the cube
// turns negative and would push the rig away, so the rig then stands still.
float CubicStep(float base, float dt) {
    // With dt 0.02, a base of 0 allows 1 × 0.02 = 0.02 units, a base of 1 allows 8 × 0.02 = 0.16
    // and a base of 4 allows 125 × 0.02 = 2.5.
    const float b = base + 1.0f;
    return b > 0.0f ? b * b * b * dt : 0.0f;
}

} // namespace

CameraController::CameraController() = default;
CameraController::~CameraController() = default;

void CameraController::Awake() {
    camera->SetFieldOfView(defaultFov);
}

void CameraController::Start() {
    startTime = static_cast<float>(engine::Time::GameTime());
    // Without the blend switch the camera keeps the local pose it came with.
    if (cameraChanging) {
        engine::Transform& cam = camera->GetTransform();
        cam.SetLocalPosition(horizonCamera->LocalPosition());
        cam.SetLocalRotation(horizonCamera->LocalRotation());
    }
}

void CameraController::FixedUpdate() {
    Follow(engine::Time::FixedDeltaTime());
    Blend();
}

void CameraController::Follow(float dt) {
    engine::GameObject* target = objectToFollow.Get();
    if (!target) return;
    engine::Transform& rig = GetTransform();
    const glm::vec3 rigPos = rig.Position();
    const glm::vec3 targetPos = target->GetTransform().Position();
    if (onlyZFollowing) {
        // The rig never moves backward along the course.
        const float z = std::max(targetPos.z, rigPos.z);
        // The base is the z coordinate itself, not the gap, so the allowance grows the further
        // along the course the rig is.
        const float step = CubicStep(z, dt);
        rig.SetPosition(engine::MoveTowards(rigPos, glm::vec3(rigPos.x, rigPos.y, z), step));
        if (xOffsetMult > 0.0f) {
            engine::Transform& cam = camera->GetTransform();
            const glm::vec3 local = cam.LocalPosition();
            // A target at x 3.75 with a multiplier of 1 puts the camera 1 unit to the side; height
            // and depth stay as they were.
            cam.SetLocalPosition({xOffsetMult * targetPos.x / kXOffsetDivisor, local.y, local.z});
        }
        return;
    }
    // A distance is never negative, so the allowance here is at least dt.
    const float step = CubicStep(glm::distance(rigPos, targetPos), dt);
    rig.SetPosition(engine::MoveTowards(rigPos, targetPos, step));
}

void CameraController::Blend() {
    if (!isChangingStarted || !cameraChanging) return;
    const double elapsed = engine::Time::GameTime() - static_cast<double>(startTime);
    // A blend of no length is at its end at once.
    float t = cameraChangingRangeZ > 0.0f ? static_cast<float>(elapsed / cameraChangingRangeZ) : 1.0f;
    // Halfway through the range t is 0.5; past its end t stays 1 and the top-down pose is written
    // again every step.
    t = std::clamp(t, 0.0f, 1.0f);
    engine::Transform& cam = camera->GetTransform();
    cam.SetLocalPosition(glm::mix(horizonCamera->LocalPosition(), topDownCamera->LocalPosition(), t));
    cam.SetLocalRotation(glm::slerp(horizonCamera->LocalRotation(), topDownCamera->LocalRotation(), t));
}

// A second call starts the blend over from the horizon pose. A call made before Start has its time
// overwritten there, so the blend then counts from Start.
void CameraController::StartCameraChangingAnim() {
    isChangingStarted = true;
    startTime = static_cast<float>(engine::Time::GameTime());
}

void CameraController::SetFovEffectActive(bool v) {
    engine::Camera& cam = *camera;
    engine::tween::SmoothRewind(cam);
    // With speedBased set, the duration value is a rate in degrees per second, not a time.
    engine::tween::FieldOfView(cam, v ? fovEffectValue : defaultFov,
                               {.duration = fovEffectSpeed, .speedBased = true});
}

void CameraController::ReplaceCamera(engine::Camera& cam) {
    engine::Camera& current = *camera;
    current.GetGameObject().SetActive(false);
    cam.GetGameObject().SetActive(true);
    engine::Transform& own = current.GetTransform();
    engine::Transform& taken = cam.GetTransform();
    // The parent is set first because the local angles and position copied next are relative to
    // it.
    taken.SetParent(own.Parent(), true);
    taken.SetLocalEulerAngles(own.LocalEulerAngles());
    taken.SetLocalPosition(own.LocalPosition());
    cam.SetFieldOfView(current.FieldOfView());
    camera = engine::Ref<engine::Camera>(cam);
}

bool CameraController::IsPointInView(const glm::vec3& point) const {
    const glm::vec3 viewport = camera->WorldToViewportPoint(point);
    // A point behind the camera can also land inside the unit square, hence the depth test.
    return viewport.z > 0.0f && viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f &&
           viewport.y < 1.0f;
}

void CameraController::PlayShakingAnim() {
    engine::tween::ShakePosition(camera->GetTransform(), {.duration = shakeDuration,
                                                          .strength = shakeStrength,
                                                          .vibrato = shakeVibrato,
                                                          .randomness = shakeRandomness,
                                                          .fadeOut = true});
}

void CameraController::SetFollowingTarget(engine::GameObject* p) {
    objectToFollow = engine::Ref<engine::GameObject>(p);
}

engine::Camera* CameraController::GetCamera() const {
    return camera.Get();
}

void CameraController::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("camera", camera);
    visitor.Field("objectToFollow", objectToFollow);
    visitor.Field("fovEffectValue", fovEffectValue);
    visitor.Field("fovEffectSpeed", fovEffectSpeed);
    visitor.Field("onlyZFollowing", onlyZFollowing);
    visitor.Field("cameraChanging", cameraChanging);
    visitor.Field("horizonCamera", horizonCamera);
    visitor.Field("topDownCamera", topDownCamera);
    visitor.Field("cameraChangingRangeZ", cameraChangingRangeZ);
    visitor.Field("xOffsetMult", xOffsetMult);
    visitor.Field("defaultFov", defaultFov);
    visitor.Field("shakeDuration", shakeDuration);
    visitor.Field("shakeStrength", shakeStrength);
    visitor.Field("shakeRandomness", shakeRandomness);
    visitor.Field("shakeVibrato", shakeVibrato);
}

} // namespace handoff
