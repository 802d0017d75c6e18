/*
 * Steps a small physics world to check which contacts reach the callbacks given to
 * CollisionTriggerBeh::Init. Build has to come first, because it fills the pointers that Wire and
 * WalkTo use; Wire then makes each report append to entered or exited. The tests take a step with
 * the walker apart from the volume before they move it in or grow the volume, so a recorded entry
 * belongs to the change under test.
 */
#include "actors/CollisionTriggerBeh.h"

#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace engine;
using handoff::CollisionTriggerBeh;

namespace {

constexpr float kStep = 0.02f;

// A volume (a trigger collider of the given kind and its CollisionTriggerBeh) and a walker
// with a kinematic body that the test moves in and out of it.
class CollisionTriggerBehTests : public ::testing::Test {
protected:
    // The shape is the collider's component type name, so one level layout serves boxes and
    // spheres. The walker's sphere spans z -3.2 to -2.8 at the start, well clear of a volume
    // reaching 0.5 from the origin.
    void Build(const std::string& shape) {
        nlohmann::json collider = {{"type", shape}, {"fields", {{"isTrigger", true}}}};
        Template tpl;
        tpl.path = tpl.file = "trigger-test";
        tpl.root = {
            {"name", "Level"},
            {"children",
             {{{"name", "Volume"},
               {"components",
                {collider,
                 {{"type", "CollisionTriggerBeh"}, {"fields", {{"collider", {{"ref", "Volume"}}}}}}}}},
              {{"name", "Walker"},
               {"transform", {{"position", {0, 0, -3}}}},
               {"components",
                {{{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}},
                 {{"type", "SphereCollider"}, {"fields", {{"radius", 0.2}}}}}}}}}};
        GameObject* level = Instantiate(tpl);
        ASSERT_NE(level, nullptr);
        volume = &level->GetTransform().Find("Volume")->GetGameObject();
        walker = &level->GetTransform().Find("Walker")->GetGameObject();
        trigger = volume->GetComponent<CollisionTriggerBeh>();
    }
    void Wire() {
        trigger->Init([this](Collider& c) { entered.push_back(&c); },
                      [this](Collider& c) { exited.push_back(&c); });
    }
    // MovePosition sets a target that the kinematic body takes up during the step, so contact
    // reports for the new place have arrived when this returns.
    void WalkTo(float z) {
        walker->GetComponent<Rigidbody>()->MovePosition({0.0f, 0.0f, z});
        world.World().Step(kStep);
    }

    testing_support::HeadlessWorld world;
    GameObject* volume = nullptr;
    GameObject* walker = nullptr;
    CollisionTriggerBeh* trigger = nullptr;
    std::vector<Collider*> entered, exited;
};

TEST_F(CollisionTriggerBehTests, ForwardsEachContactWithTheOtherCollider) {
    Build("BoxCollider");
    EXPECT_EQ(trigger->GetCollider(), volume->GetComponent<BoxCollider>());
    Wire();
    world.World().Step(kStep);
    WalkTo(0.0f);
    // Still inside the box, so this move must add no second entry.
    WalkTo(0.1f);
    WalkTo(3.0f);
    Collider* walkerCollider = walker->GetComponent<SphereCollider>();
    // Comparing whole vectors checks the count and also that the argument is the walker's
    // collider, not the volume's own.
    EXPECT_EQ(entered, std::vector<Collider*>{walkerCollider});
    EXPECT_EQ(exited, std::vector<Collider*>{walkerCollider});
}

TEST_F(CollisionTriggerBehTests, ADisabledComponentForwardsNothingThoughTheVolumeStillOverlaps) {
    Build("BoxCollider");
    Wire();
    world.World().Step(kStep);
    trigger->SetEnabled(false);
    WalkTo(0.0f);
    WalkTo(3.0f);
    WalkTo(0.0f);
    EXPECT_TRUE(entered.empty());
    EXPECT_TRUE(exited.empty());
    // Enabled again while the walker is inside: the overlap began while silent, so the
    // next report is its end.
    trigger->SetEnabled(true);
    WalkTo(3.0f);
    EXPECT_TRUE(entered.empty());
    EXPECT_EQ(exited.size(), 1u);
}

TEST_F(CollisionTriggerBehTests, InitReplacesTheEarlierCallbacks) {
    Build("BoxCollider");
    // Both old callbacks raise the same counter, so a zero at the end rules out either of them
    // surviving the second Init.
    int first = 0;
    trigger->Init([&](Collider&) { ++first; }, [&](Collider&) { ++first; });
    Wire();
    world.World().Step(kStep);
    WalkTo(0.0f);
    WalkTo(3.0f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(entered.size(), 1u);
    EXPECT_EQ(exited.size(), 1u);
}

TEST_F(CollisionTriggerBehTests, CallbacksAreInvokedWithoutACheck) {
    Build("BoxCollider");
    // The capture has to exist before the step in which the callback fails. Wire has not run yet,
    // so the component holds no callbacks.
    LogCapture log;
    world.World().Step(kStep);
    WalkTo(0.0f);
    // The missing callback fails inside the report; the loop's guard logs it and goes on.
    EXPECT_TRUE(log.Contains("OnTriggerEnter of CollisionTriggerBeh on 'Volume'"));
    // The walker is already inside and its entry has been spent on the failed call, so the new
    // callbacks see just the exit.
    Wire();
    WalkTo(3.0f);
    EXPECT_EQ(exited.size(), 1u);
}

TEST_F(CollisionTriggerBehTests, ChangeRadiusResizesASphereVolumeAndLeavesABoxAlone) {
    struct Row {
        const char* shape;
        bool reachesTheWalker;
    } rows[] = {{"SphereCollider", true}, {"BoxCollider", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        // Instantiate is given no world, yet the objects must land in the one stepped below, so
        // this is created before Build.
        testing_support::HeadlessWorld local;
        entered.clear();
        Build(row.shape);
        Wire();
        walker->GetTransform().SetPosition({0.0f, 0.0f, 1.5f});
        local.World().Step(kStep);
        ASSERT_TRUE(entered.empty());
        // The walker's near side is at 1.5 - 0.2 = 1.3: a sphere of radius 1.5 reaches it, a box
        // ending at 0.5 does not.
        trigger->ChangeRadius(1.5f);
        local.World().Step(kStep);
        EXPECT_EQ(entered.size(), row.reachesTheWalker ? 1u : 0u);
        if (auto* sphere = volume->GetComponent<SphereCollider>()) {
            EXPECT_EQ(sphere->Radius(), 1.5f);
        }
        if (auto* box = volume->GetComponent<BoxCollider>()) {
            EXPECT_EQ(box->Size(), glm::vec3(1.0f));
        }
        EXPECT_EQ(volume->GetComponents<Collider>().size(), 1u);
    }
}

TEST_F(CollisionTriggerBehTests, ChangeRadiusIsInTheCollidersOwnUnscaledUnits) {
    Build("SphereCollider");
    Wire();
    volume->GetTransform().SetLocalScale(glm::vec3(2.0f));
    walker->GetTransform().SetPosition({0.0f, 0.0f, 2.5f});
    world.World().Step(kStep);
    ASSERT_TRUE(entered.empty()) << "0.5 scaled to 1 does not reach 2.3";
    // Were the argument in world units, the sphere would end at 1.2 and miss the walker.
    trigger->ChangeRadius(1.2f);
    world.World().Step(kStep);
    EXPECT_EQ(entered.size(), 1u) << "1.2 scaled to 2.4 does";
}

} // namespace
