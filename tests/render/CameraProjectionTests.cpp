// The camera's screen conversions, without GL.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/ui/UiSystem.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

namespace {

class CameraProjectionTests : public ::testing::Test {
protected:
    // The screen conversions scale by this size. gtest calls SetUp after the fixture's members are
    // constructed, so the headless world already exists here.
    void SetUp() override { engine::UiSystem::Current().SetScreenSize({540.0f, 960.0f}); }
    // Each call creates another object, so a test can hold several cameras at once. The angles are
    // in degrees, as the turned camera below relies on.
    engine::Camera& At(const glm::vec3& position, const glm::vec3& euler) {
        engine::GameObject& object = engine::GameObject::Create("Camera");
        object.GetTransform().SetPosition(position);
        object.GetTransform().SetEulerAngles(euler);
        return object.AddComponent<engine::Camera>();
    }
    testing_support::HeadlessWorld headless;
};

TEST_F(CameraProjectionTests, ViewportPointsOfKnownPlaces) {
    engine::Camera& camera = At({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    // With a vertical angle of 90 degrees, half the view's height equals the depth. At depth 5 the
    // top edge is at y = 5 and the right edge at x = 5 * 0.5625 = 2.8125. A point at y = -2.5 is
    // halfway from the centre to the bottom, so its viewport y is 0.5 - 0.25 = 0.25.
    camera.SetFieldOfView(90.0f);
    const float aspect = 540.0f / 960.0f;
    struct Case {
        glm::vec3 world;
        glm::vec3 viewport;
    } cases[] = {
        {{0.0f, 0.0f, 5.0f}, {0.5f, 0.5f, 5.0f}},              // straight ahead: the centre, 5 in front
        {{0.0f, 5.0f, 5.0f}, {0.5f, 1.0f, 5.0f}},              // 45 degrees up: the top edge
        {{5.0f * aspect, 0.0f, 5.0f}, {1.0f, 0.5f, 5.0f}},     // the right edge, narrowed by the aspect
        {{-2.5f * aspect, -2.5f, 5.0f}, {0.25f, 0.25f, 5.0f}}, // a quarter in from the bottom-left
        {{0.0f, 0.0f, -3.0f}, {0.5f, 0.5f, -3.0f}},            // behind: negative depth
    };
    for (const Case& c : cases) {
        const glm::vec3 v = camera.WorldToViewportPoint(c.world);
        EXPECT_NEAR(v.x, c.viewport.x, 1e-4f) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(v.y, c.viewport.y, 1e-4f);
        EXPECT_NEAR(v.z, c.viewport.z, 1e-4f);
    }
    // The top-edge case again, in pixels: viewport (0.5, 1) times 540 by 960 is (270, 960), so
    // screen y grows upwards from the bottom.
    const glm::vec3 s = camera.WorldToScreenPoint({0.0f, 5.0f, 5.0f});
    EXPECT_NEAR(s.x, 270.0f, 1e-2f);
    EXPECT_NEAR(s.y, 960.0f, 1e-2f);
}

TEST_F(CameraProjectionTests, ConversionsRoundTripForATurnedMovedCamera) {
    engine::Camera& camera = At({3.0f, 12.0f, -8.0f}, {55.0f, 20.0f, 0.0f});
    camera.SetFieldOfView(70.0f);
    // Shake and a scaled rig must not bend what the lens sees.
    camera.GetTransform().SetLocalScale({2.0f, 0.5f, 1.0f});
    for (const glm::vec3 p :
         {glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(4.0f, 1.0f, 10.0f), glm::vec3(-6.0f, 0.5f, 20.0f)}) {
        const glm::vec3 v = camera.WorldToViewportPoint(p);
        const glm::vec3 back = camera.ViewportToWorldPoint(v);
        EXPECT_NEAR(glm::distance(back, p), 0.0f, 1e-3f);
        const glm::vec3 s = camera.WorldToScreenPoint(p);
        EXPECT_NEAR(glm::distance(camera.ScreenToWorldPoint(s), p), 0.0f, 1e-3f);
        // A round trip alone would also pass if both directions shared the same wrong scale, so
        // screen x is tied to viewport x times the width as well.
        EXPECT_NEAR(s.x, v.x * 540.0f, 1e-2f);
    }
    // The depth is the distance along the view direction.
    const glm::vec3 ahead = camera.GetTransform().Position() + camera.GetTransform().Forward() * 7.0f;
    EXPECT_NEAR(camera.WorldToViewportPoint(ahead).z, 7.0f, 1e-4f);
}

TEST_F(CameraProjectionTests, TheMainCameraIsTheFirstActiveEnabledOne) {
    EXPECT_EQ(engine::Camera::Main(), nullptr);
    engine::Camera& first = At({0.0f, 0.0f, 0.0f}, {});
    engine::Camera& second = At({1.0f, 0.0f, 0.0f}, {});
    // Both cameras qualify here, and the one created first wins.
    EXPECT_EQ(engine::Camera::Main(), &first);
    // The two ways to rule a camera out are tried in turn: deactivating its object here, and
    // disabling just the component below. With neither camera left, Main is null again.
    first.GetGameObject().SetActive(false);
    EXPECT_EQ(engine::Camera::Main(), &second);
    second.SetEnabled(false);
    EXPECT_EQ(engine::Camera::Main(), nullptr);
}

} // namespace
