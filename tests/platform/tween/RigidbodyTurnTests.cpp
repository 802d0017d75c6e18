#include "platform/core/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweens.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

// The yaw of a node's forward direction, in degrees from +z toward +x, in (-180, 180].
float Yaw(const Transform& t) {
    glm::vec3 f = t.Forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

// The difference of two yaws, the short way round, in [0, 180].
float YawGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

class RigidbodyTurnTests : public ::testing::Test {
protected:
    Rigidbody& Body(float yaw) {
        GameObject& o = GameObject::Create("body");
        o.GetTransform().SetEulerAngles({0, yaw, 0});
        o.AddComponent<BoxCollider>();
        auto& body = o.AddComponent<Rigidbody>();
        body.SetIsKinematic(true);
        world.Step();
        return body;
    }
    testing_support::HeadlessWorld world; // 60 frames a second over 50 physics steps
};

TEST_F(RigidbodyTurnTests, TurnsByARelativeAngleAboutItsOwnUpThroughRotationRequests) {
    struct Case {
        float startYaw, degrees, expectedYaw;
    };
    const Case cases[] = {
        {0, 90, 90},     // a positive angle turns forward toward +x
        {30, -60, -30},  // relative to where it stood
        {170, 40, -150}, // past the back, the way it was told
    };
    for (const Case& c : cases) {
        Rigidbody& body = Body(c.startYaw);
        bool done = false;
        tween::TurnAboutUp(body, c.degrees,
                           {.duration = 0.5f, .ease = Ease::Linear, .onComplete = [&] { done = true; }});
        world.Step(15);
        // Requests land at the next physics step, so the pose trails by at most one step.
        EXPECT_LT(YawGap(Yaw(body.GetTransform()), c.startYaw + c.degrees * 0.5f),
                  std::fabs(c.degrees) * 0.05f)
            << c.startYaw;
        world.Step(15);
        EXPECT_TRUE(done);
        world.Step(2);
        EXPECT_LT(YawGap(Yaw(body.GetTransform()), c.expectedYaw), 1e-2f)
            << c.startYaw << " by " << c.degrees;
        // About its own up only: it stays upright.
        EXPECT_NEAR(glm::dot(body.GetTransform().Up(), kUp), 1.0f, 1e-5f);
        Destroy(body.GetGameObject());
        world.Step();
    }
}

TEST_F(RigidbodyTurnTests, ARewindingTurnAndANewOneAddUp) {
    Rigidbody& body = Body(0);
    tween::TurnAboutUp(body, 90, {.duration = 1.0f, .ease = Ease::Linear});
    world.Step(30); // 45 degrees in
    EXPECT_EQ(tween::SmoothRewind(body), 1);
    tween::TurnAboutUp(body, 30, {.duration = 0.25f});
    world.Step(40);
    // The rewind takes its 45 back while the new turn adds 30, frame by frame, even in the
    // frames that have no physics step between them.
    EXPECT_NEAR(Yaw(body.GetTransform()), 30.0f, 1e-2f);
    EXPECT_EQ(tween::Manager().CountFor(body), 0);
}

TEST_F(RigidbodyTurnTests, RewindTurnsBackToTheStartAtOnce) {
    Rigidbody& body = Body(10);
    tween::TurnAboutUp(body, 120, {.duration = 1.0f});
    world.Step(20);
    EXPECT_GT(Yaw(body.GetTransform()), 40.0f);
    tween::Rewind(body);
    world.Step(2);
    EXPECT_NEAR(Yaw(body.GetTransform()), 10.0f, 1e-2f);
}

} // namespace
