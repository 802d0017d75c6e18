// An animator in a world that draws nothing writes only the nodes something reads, and writes
// the others, as its last frame left them, the moment something starts to read them.
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

using namespace engine;

namespace {

engine::WorldSettings DrawsNothing() {
    engine::WorldSettings settings;
    settings.animateOnlyWhatIsRead = true;
    return settings;
}

// Model (the animator) / Root / Arm; the clip moves the arm along x by one unit a second.
struct Rig {
    GameObject* model = nullptr;
    GameObject* arm = nullptr;
    Animator* animator = nullptr;

    Rig() {
        model = &GameObject::Create("Model");
        GameObject& root = GameObject::Create("Root");
        arm = &GameObject::Create("Arm");
        root.GetTransform().SetParent(&model->GetTransform(), false);
        arm->GetTransform().SetParent(&root.GetTransform(), false);
        animator = &model->AddComponent<Animator>();
        animator->SetController(AnimatorController::Parse(nlohmann::json::parse(R"({
            "clips": [{"name": "Swing", "duration": 10, "tracks": [{"node": "Arm", "property": "position",
                "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 10, "value": [10, 0, 0]}]}]}],
            "defaultState": "Swing", "states": [{"name": "Swing", "clip": "Swing"}]})"),
                                                          "swing.controller.json"));
    }
    float ArmX() const { return arm->GetTransform().LocalPosition().x; }
};

constexpr float kAfter30 = 30.0f / 60.0f;

TEST(LazyAnimatorTests, ANodeIsPosedAsTheLastFrameLeftItOnceSomethingReadsIt) {
    struct Case {
        const char* reader;
        std::function<void(GameObject& arm)> start;
    };
    const Case cases[] = {
        {"an enabled collider", [](GameObject& arm) { arm.AddComponent<BoxCollider>(); }},
        {"a collider switched on",
         [](GameObject& arm) { arm.GetComponent<BoxCollider>()->SetEnabled(true); }},
        {"a kinematic body made dynamic",
         [](GameObject& arm) { arm.GetComponent<Rigidbody>()->SetIsKinematic(false); }},
        {"a reference to the node", [](GameObject& arm) { arm.GetTransform().MarkPoseRead(); }},
        {"a child attached with a dynamic body",
         [](GameObject& arm) {
             GameObject& ball = GameObject::Create("Ball");
             ball.AddComponent<Rigidbody>().SetUseGravity(false);
             ball.GetTransform().SetParent(&arm.GetTransform(), true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        testing_support::HeadlessWorld world(DrawsNothing());
        Rig rig;
        // Inert readers to start from: a disabled collider, a kinematic body.
        rig.arm->AddComponent<BoxCollider>().SetEnabled(false);
        Rigidbody& body = rig.arm->AddComponent<Rigidbody>();
        body.SetIsKinematic(true);
        world.Step(30);
        EXPECT_EQ(rig.ArmX(), 0.0f) << "nothing reads the arm yet, so it is not written";
        c.start(*rig.arm);
        EXPECT_NEAR(rig.ArmX(), kAfter30, 1e-5f) << "the pose of the last frame, at once";
        world.Step(6);
        EXPECT_NEAR(rig.ArmX(), 36.0f / 60.0f, 1e-5f) << "and every frame's from then on";
    }
}

TEST(LazyAnimatorTests, StoppingLeavesTheLastFramesPoseExceptWhereSomethingElsePosedTheNodeSince) {
    testing_support::HeadlessWorld world(DrawsNothing());
    Rig stopped, overridden;
    world.Step(30);
    overridden.arm->GetTransform().SetLocalPosition({7, 0, 0});
    stopped.animator->SetEnabled(false);
    overridden.animator->SetEnabled(false);
    EXPECT_NEAR(stopped.ArmX(), kAfter30, 1e-5f) << "a disabled animator leaves its last frame's pose";
    EXPECT_EQ(overridden.ArmX(), 7.0f) << "a pose set after the animator's frame wins, as in a drawn run";

    // Without the setting every node is written every frame.
    testing_support::HeadlessWorld drawn;
    Rig eager;
    drawn.Step(30);
    EXPECT_NEAR(eager.ArmX(), kAfter30, 1e-5f);
}

// The animator keeps the nodes it writes every frame at hand and looks them up again only after
// an object was destroyed: a destroyed arm is never written again (ASan sees a write to it), and
// the arm of a rig beside it, looked up again after that destruction, goes on moving.
TEST(LazyAnimatorTests, ADestroyedNodeIsLeftAloneAndTheOthersGoOnMoving) {
    testing_support::HeadlessWorld world(DrawsNothing());
    Rig lost, kept;
    lost.arm->AddComponent<BoxCollider>();
    kept.arm->AddComponent<BoxCollider>();
    world.Step(30);
    ASSERT_NEAR(kept.ArmX(), kAfter30, 1e-5f);
    engine::Destroy(*lost.arm);
    world.Step(1); // destroyed at the end of this frame
    GameObject& bystander = GameObject::Create("Bystander");
    world.Step(1);
    engine::World::Current().DestroyImmediate(bystander);
    world.Step(4);
    EXPECT_NEAR(kept.ArmX(), 36.0f / 60.0f, 1e-5f);
    EXPECT_EQ(lost.model->GetTransform().Find("Root/Arm"), nullptr);
}

} // namespace
