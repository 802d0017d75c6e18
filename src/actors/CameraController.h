#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace engine {
class Camera;
class GameObject;
class Transform;
} // namespace engine

namespace handoff {

// The level's camera rig. In physics steps it follows `objectToFollow` (along z only, never
// backward, or in all three axes) with a catch-up that grows with the cube of the position
// (or distance), then blends the camera below it from the horizon pose to the top-down pose
// once the level starts. It widens the field of view while the ball flies, can take over the
// scene's own camera, shakes, and tells whether a point is in view.
//
// Template fields (the rig prefab, assets/Prefabs/CameraRig.json): "camera",
// "objectToFollow", "fovEffectValue", "fovEffectSpeed", "onlyZFollowing", "cameraChanging",
// "horizonCamera", "topDownCamera", "cameraChangingRangeZ", "xOffsetMult", "defaultFov",
// "shakeDuration", "shakeStrength", "shakeRandomness", "shakeVibrato".
// Tuning in the prefab: z-only following with xOffsetMult 1 (the camera slides sideways a
// little with the ball's lane); the horizon pose 2.4 up and 6 back, looking down 12°; the
// top-down pose 12 up and 8 back, looking down 55°; a 1.5 s blend; fov 60, 70 while the
// ball flies, changing at 40°/s (a quarter second either way); a 0.35 s shake of 0.3 units,
// 14 vibrations, randomness 90. Level templates set objectToFollow (usually the ball).
class CameraController final : public engine::Component {
    ENGINE_COMPONENT(CameraController)
public:
    CameraController();
    ~CameraController() override;

    // Starts the horizon-to-top-down blend now.
    void StartCameraChangingAnim();
    // Tweens the field of view toward fovEffectValue (`v` true) or defaultFov, at
    // fovEffectSpeed degrees per second, after playing back any camera tween still running.
    void SetFovEffectActive(bool v);
    // Makes `cam` the rig's camera: the template's camera object is deactivated (kept),
    // `cam` moves under its parent with its local pose and field of view.
    void ReplaceCamera(engine::Camera& cam);
    // Whether the world point projects inside the view: in front of the camera, viewport x
    // and y in [0, 1).
    bool IsPointInView(const glm::vec3& point) const;
    // A position shake of the camera with the template's shake values, fading out.
    void PlayShakingAnim();
    void SetFollowingTarget(engine::GameObject* p);
    // nullptr when unset or destroyed.
    engine::Camera* GetCamera() const;

    // Game time at which the blend started (first activation, then StartCameraChangingAnim).
    float StartTime() const { return startTime; }
    bool IsChangingStarted() const { return isChangingStarted; }

    void Describe(engine::FieldVisitor& visitor) override;

    // Set in the template.
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::GameObject> objectToFollow;
    float fovEffectValue = 0.0f;
    float fovEffectSpeed = 0.0f;
    bool onlyZFollowing = false;
    bool cameraChanging = false;
    engine::Ref<engine::Transform> horizonCamera;
    engine::Ref<engine::Transform> topDownCamera;
    float cameraChangingRangeZ = 0.0f;
    float xOffsetMult = 0.0f;
    float defaultFov = 60.0f;
    float shakeDuration = 0.0f;
    float shakeStrength = 0.0f;
    float shakeRandomness = 0.0f;
    int shakeVibrato = 0;

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    void Follow(float dt);
    void Blend();

    float startTime = 0.0f;
    bool isChangingStarted = false;
};

} // namespace handoff
