#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/World.h"
#include "support/ExpectNear.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class TransformTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
};

TEST_F(TransformTests, EulerAnglesRoundTripInZXYOrder) {
    struct Case {
        glm::vec3 degrees;
        glm::vec3 expectedForward;
    } cases[] = {
        {{0, 90, 0}, {1, 0, 0}},    // a positive yaw turns +z toward +x
        {{0, -90, 0}, {-1, 0, 0}},  // read back as 270
        {{90, 0, 0}, {0, -1, 0}},   // pitching down by 90 points forward at -y
        {{30, 45, 60}, {0, 0, 0}},  // general angles: only the round trip is checked
    };
    for (const Case& c : cases) {
        auto& o = GameObject::Create();
        o.GetTransform().SetEulerAngles(c.degrees);
        glm::vec3 back = o.GetTransform().EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_LT(AngleBetween(QuatFromEuler(back), QuatFromEuler(c.degrees)), 0.01f);
        if (glm::length(c.expectedForward) > 0) ExpectNear(o.GetTransform().Forward(), c.expectedForward);
    }
}

TEST_F(TransformTests, ZRotationIsAppliedBeforeXThenY) {
    // q = qy * qx * qz: rolling first means the roll axis stays the object's own forward.
    glm::quat q = QuatFromEuler({0, 90, 45});
    ExpectNear(q * kForward, {1, 0, 0});
    glm::vec3 up = q * kUp;
    EXPECT_NEAR(up.y, std::cos(glm::radians(45.0f)), 1e-4f);
}

TEST_F(TransformTests, ReparentingKeepsOrResetsTheWorldPose) {
    auto& parent = GameObject::Create("parent");
    parent.GetTransform().SetPosition({10, 0, 0});
    parent.GetTransform().SetEulerAngles({0, 90, 0});
    parent.GetTransform().SetLocalScale({2, 2, 2});

    auto& kept = GameObject::Create("kept");
    kept.GetTransform().SetPosition({1, 2, 3});
    kept.GetTransform().SetParent(&parent.GetTransform(), true);
    ExpectNear(kept.GetTransform().Position(), {1, 2, 3});
    ExpectNear(kept.GetTransform().LossyScale(), {1, 1, 1});

    auto& reset = GameObject::Create("reset");
    reset.GetTransform().SetLocalPosition({1, 0, 0});
    reset.GetTransform().SetParent(&parent.GetTransform(), false);
    ExpectNear(reset.GetTransform().LocalPosition(), {1, 0, 0});
    // Local +x of a parent yawed by 90 is world -z, scaled by 2.
    ExpectNear(reset.GetTransform().Position(), {10, 0, -2});

    parent.GetTransform().SetPosition({0, 0, 0});
    ExpectNear(reset.GetTransform().Position(), {0, 0, -2});
    EXPECT_FALSE(parent.GetTransform().SetParent(&reset.GetTransform())) << "a cycle must be refused";
}

// The world poses and change stamps a chain of three reports after moves read back in
// different orders: the invalidation stops at transforms already dirty, so a stale cache or
// stamp below one would show here.
TEST_F(TransformTests, MovesAboveReachEveryDescendantWhateverWasReadBetween) {
    auto& a = GameObject::Create("a");
    auto& b = GameObject::Create("b");
    auto& c = GameObject::Create("c");
    b.GetTransform().SetParent(&a.GetTransform(), false);
    c.GetTransform().SetParent(&b.GetTransform(), false);
    Transform& ta = a.GetTransform();
    Transform& tb = b.GetTransform();
    Transform& tc = c.GetTransform();
    ExpectNear(tc.Position(), {0, 0, 0});

    // The middle moves and only it is read: the grandchild stays dirty below a clean parent.
    const uint64_t before = tc.ChangeStamp();
    tb.SetLocalPosition({0, 1, 0});
    ExpectNear(tb.Position(), {0, 1, 0});
    EXPECT_GT(tc.ChangeStamp(), before) << "a parent's move changes the child's stamp";
    const uint64_t afterMiddle = tc.ChangeStamp();
    // Then the root moves: the walk stops at the dirty grandchild.
    ta.SetLocalPosition({5, 0, 0});
    EXPECT_GT(tc.ChangeStamp(), afterMiddle) << "the root's move reaches a grandchild that was dirty";
    ExpectNear(tc.Position(), {5, 1, 0});
    // Rotating the root after everything was read again.
    ta.SetEulerAngles({0, 90, 0});
    tc.SetLocalPosition({0, 0, 1});
    ExpectNear(tc.Position(), {6, 1, 0}); // local +z of a parent yawed by 90 is world +x
    EXPECT_LT(ta.ChangeStamp(), tc.ChangeStamp()) << "the child's own move is the newest";

    // Reparenting a clean subtree under a dirty parent marks it.
    auto& d = GameObject::Create("d");
    d.GetTransform().SetLocalPosition({0, 0, 10});
    ExpectNear(tb.Position(), {5, 1, 0});
    d.GetTransform().SetLocalPosition({0, 0, 20}); // d dirty
    tb.SetParent(&d.GetTransform(), false);
    ExpectNear(tc.Position(), {0, 1, 21});
}

TEST_F(TransformTests, LookAtPointsForwardWithUpClosestToTheGivenUp) {
    auto& o = GameObject::Create();
    o.GetTransform().SetPosition({0, 0, 0});
    o.GetTransform().LookAt({5, 5, 0});
    ExpectNear(o.GetTransform().Forward(), glm::normalize(glm::vec3(1, 1, 0)));
    EXPECT_GT(o.GetTransform().Up().y, 0.0f);
    EXPECT_NEAR(glm::dot(o.GetTransform().Right(), glm::vec3(0, 1, 0)), 0.0f, 1e-4f);
    // Straight up: no up vector fits, but the result is still a valid rotation facing +y.
    o.GetTransform().LookAt({0, 10, 0});
    ExpectNear(o.GetTransform().Forward(), {0, 1, 0});
}

TEST_F(TransformTests, FindWalksNamedPaths) {
    auto& root = GameObject::Create("root");
    auto& body = GameObject::Create("Body");
    auto& head = GameObject::Create("Head");
    body.GetTransform().SetParent(&root.GetTransform());
    head.GetTransform().SetParent(&body.GetTransform());
    EXPECT_EQ(root.GetTransform().Find("Body/Head"), &head.GetTransform());
    EXPECT_EQ(root.GetTransform().Find(""), &root.GetTransform());
    EXPECT_EQ(root.GetTransform().Find("Body/Nose"), nullptr);
}

} // namespace
