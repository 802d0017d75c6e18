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
#include <vector>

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


// Model (the animator) / Root / Arm / Hand, the arm and the hand held by references (a ball
// socket, a hand): the clip turns the root and moves the arm. A lazy animator leaves both unwritten until something
// reads or sets a pose at or below them, and whatever it reads then is what a run that animates
// everything holds, to the bit.
struct HeldRig {
    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    GameObject* hand = nullptr;

    HeldRig() {
        GameObject& model = GameObject::Create("Model");
        root = &GameObject::Create("Root");
        arm = &GameObject::Create("Arm");
        hand = &GameObject::Create("Hand");
        root->GetTransform().SetParent(&model.GetTransform(), false);
        arm->GetTransform().SetParent(&root->GetTransform(), false);
        hand->GetTransform().SetParent(&arm->GetTransform(), false);
        hand->GetTransform().SetLocalPosition({0, 0.5f, 0});
        arm->GetTransform().MarkPoseRead();
        hand->GetTransform().MarkPoseRead();
        model.AddComponent<Animator>().SetController(AnimatorController::Parse(nlohmann::json::parse(R"({
            "clips": [{"name": "Swing", "duration": 2, "tracks": [
                {"node": "Root", "property": "rotation",
                 "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 10]}, {"time": 2, "value": [0, 0, 0]}]},
                {"node": "Arm", "property": "position",
                 "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 2, "value": [3, 1, 0]}]}]}],
            "defaultState": "Swing", "states": [{"name": "Swing", "clip": "Swing"}]})"),
                                                                           "held.controller.json"));
    }
};

// What the script reads, in order, as floats.
std::vector<float> PlayHeldRig(const WorldSettings& settings, bool& wasOwed) {
    testing_support::HeadlessWorld world(settings);
    HeldRig rig;
    std::vector<float> read;
    auto add = [&](const glm::vec3& v) { read.insert(read.end(), {v.x, v.y, v.z}); };
    auto addQuat = [&](const glm::quat& q) { read.insert(read.end(), {q.x, q.y, q.z, q.w}); };
    world.Step(5);
    wasOwed = rig.arm->GetTransform().IsPoseOwed() && rig.hand->GetTransform().IsPoseOwed();
    add(rig.hand->GetTransform().Position()); // a world pose below both bones
    world.Step(7);
    add(rig.arm->GetTransform().LocalPosition());
    addQuat(rig.root->GetTransform().LocalRotation());
    world.Step(3);
    add(glm::vec3(rig.hand->GetTransform().LocalToWorldMatrix()[3]));
    addQuat(rig.hand->GetTransform().Rotation());
    world.Step(2);
    // A pose set by game code between two frames stands until the animator's next frame.
    rig.arm->GetTransform().SetLocalPosition({7, 0, 0});
    add(rig.hand->GetTransform().Position());
    add(rig.root->GetTransform().LocalEulerAngles());
    world.Step(1);
    add(rig.hand->GetTransform().Position());
    // Something put into the hand that reads its pose every step: from now on written every frame.
    GameObject& ball = GameObject::Create("Ball");
    ball.AddComponent<Rigidbody>().SetIsKinematic(true);
    ball.AddComponent<BoxCollider>();
    world.Step(2);
    ball.GetTransform().SetParent(&rig.hand->GetTransform(), false);
    world.Step(4);
    add(ball.GetTransform().Position());
    add(rig.arm->GetTransform().LocalPosition());
    return read;
}

TEST(LazyAnimatorTests, BonesOnlyAReferenceReadsAreWrittenWhenAPoseAtOrBelowThemIsReadOrSet) {
    bool lazyOwed = false, eagerOwed = false;
    const std::vector<float> lazy = PlayHeldRig(DrawsNothing(), lazyOwed);
    const std::vector<float> eager = PlayHeldRig({}, eagerOwed);
    EXPECT_TRUE(lazyOwed) << "the lazy animator did not write the bones in its frames";
    EXPECT_FALSE(eagerOwed);
    ASSERT_EQ(lazy.size(), eager.size());
    for (size_t i = 0; i < lazy.size(); ++i)
        EXPECT_EQ(lazy[i], eager[i]) << "reading " << i;
}

} // namespace
