#include "PhysicsTestWorld.h"
#include "platform/physics/Joint.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine;
using nlohmann::json;

namespace {

// Builds an object tree in the current world, as a template would be.
GameObject& Build(json tree) {
    Template tpl;
    tpl.path = tpl.file = "joint-test";
    tpl.root = std::move(tree);
    GameObject* root = Instantiate(tpl);
    if (!root) throw std::runtime_error("broken test tree");
    return *root;
}

// A kinematic post at (0, 2, 0) and a bar of length 1 from it along ±x, hinged about z.
json HingedBar(float side, float lower, float upper) {
    return {{"name", "Rig"},
            {"children",
             {{{"name", "Post"},
               {"transform", {{"position", {0, 2, 0}}}},
               {"components", {{{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}}}}},
              {{"name", "Bar"},
               {"transform", {{"position", {0, 2, 0}}}},
               {"components",
                {{{"type", "Rigidbody"}},
                 {{"type", "CapsuleCollider"},
                  {"fields",
                   {{"radius", 0.05}, {"height", 1.0}, {"direction", 0}, {"center", {side * 0.5f, 0, 0}}}}},
                 {{"type", "HingeJoint"},
                  {"fields",
                   {{"connectedBody", {{"ref", "Post"}}},
                    {"axis", {0, 0, 1}},
                    {"lowerLimit", lower},
                    {"upperLimit", upper}}}}}}}}}};
}

TEST(JointTests, AHingeHoldsItsLimitsOnEitherSide) {
    struct Row {
        float side; // a bar along +x falls to negative angles, one along -x to positive ones
        float lower, upper;
        float restAngle;
    } rows[] = {
        {+1.0f, -30.0f, 30.0f, -30.0f},
        {-1.0f, -30.0f, 30.0f, 30.0f},
        {+1.0f, 0.0f, 45.0f, 0.0f},
        // Hanging straight down would be -90: the limit holds it short of that, though it
        // starts outside the range.
        {+1.0f, -150.0f, -100.0f, -100.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.side) + " [" + std::to_string(row.lower) + ", " +
                     std::to_string(row.upper) + "]");
        testing_support::HeadlessWorld local;
        GameObject& rig = Build(HingedBar(row.side, row.lower, row.upper));
        GameObject& bar = rig.GetTransform().Find("Bar")->GetGameObject();
        auto& hinge = *bar.GetComponent<HingeJoint>();
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 300; ++i) {
            local.World().Step(physics_testing::kDt);
            if (i < 50) continue;
            lowest = std::min(lowest, hinge.Angle());
            highest = std::max(highest, hinge.Angle());
        }
        EXPECT_NEAR(hinge.Angle(), row.restAngle, 3.0f);
        EXPECT_GE(lowest, row.lower - 3.0f);
        EXPECT_LE(highest, row.upper + 3.0f);
        // The bar stays on its hinge.
        EXPECT_LT(glm::length(bar.GetTransform().Position() - glm::vec3(0.0f, 2.0f, 0.0f)), 0.01f);
    }
}

TEST(JointTests, AnUnlimitedRangeLetsTheBarSwingThrough) {
    // The control for the limits above: with the full circle open, the bar falls from the
    // horizontal past the bottom and far up the other side.
    testing_support::HeadlessWorld local;
    GameObject& rig = Build(HingedBar(+1.0f, -179.0f, 179.0f));
    auto& hinge = *rig.GetTransform().Find("Bar")->GetGameObject().GetComponent<HingeJoint>();
    float lowest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        local.World().Step(physics_testing::kDt);
        lowest = std::min(lowest, hinge.Angle());
    }
    EXPECT_LT(lowest, -150.0f);
}

TEST(JointTests, JoinedBodiesDoNotCollideWithEachOther) {
    for (bool joined : {true, false}) {
        SCOPED_TRACE(joined ? "joined" : "apart");
        testing_support::HeadlessWorld local;
        local.World().Service<PhysicsWorld>().SetGravity(glm::vec3(0.0f));
        // Two boxes that overlap by half their width.
        json b = {
            {"name", "B"},
            {"transform", {{"position", {0.2, 0, 0}}}},
            {"components",
             {{{"type", "Rigidbody"}}, {{"type", "BoxCollider"}, {"fields", {{"size", {0.4, 0.4, 0.4}}}}}}}};
        if (joined)
            b["components"].push_back(
                {{"type", "ConeTwistJoint"}, {"fields", {{"connectedBody", {{"ref", "A"}}}}}});
        GameObject& rig = Build({{"name", "Rig"},
                                 {"children",
                                  {{{"name", "A"},
                                    {"components",
                                     {{{"type", "Rigidbody"}},
                                      {{"type", "BoxCollider"}, {"fields", {{"size", {0.4, 0.4, 0.4}}}}}}}},
                                   b}}});
        for (int i = 0; i < 50; ++i)
            local.World().Step(physics_testing::kDt);
        glm::vec3 pa = rig.GetTransform().Find("A")->Position();
        glm::vec3 pb = rig.GetTransform().Find("B")->Position();
        if (joined)
            EXPECT_NEAR(glm::length(pb - pa), 0.2f, 0.01f);
        else
            EXPECT_GT(glm::length(pb - pa), 0.35f);
    }
}

TEST(JointTests, AConeKeepsItsAnchorAndItsSwingWithinTheLimitOfTheRestPose) {
    testing_support::HeadlessWorld local;
    // A pendulum hanging from a post; the rest pose is the one it has when built.
    GameObject& rig =
        Build({{"name", "Rig"},
               {"children",
                {{{"name", "Post"},
                  {"transform", {{"position", {0, 3, 0}}}},
                  {"components", {{{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}}}}},
                 {{"name", "Bob"},
                  {"transform", {{"position", {0, 3, 0}}}},
                  {"components",
                   {{{"type", "Rigidbody"}},
                    {{"type", "CapsuleCollider"},
                     {"fields", {{"radius", 0.05}, {"height", 1.0}, {"center", {0, -0.5, 0}}}}},
                    {{"type", "ConeTwistJoint"},
                     {"fields",
                      {{"connectedBody", {{"ref", "Post"}}},
                       {"axis", {0, -1, 0}},
                       {"swingAxis", {1, 0, 0}},
                       {"swing1Limit", 30},
                       {"swing2Limit", 30},
                       {"twistLimit", 10}}}}}}}}}});
    Transform& bob = *rig.GetTransform().Find("Bob");
    local.World().Step(physics_testing::kDt);
    // Pulled 70° out to the side: the cone brings it back inside 30° and keeps it there.
    bob.SetRotation(QuatFromEuler({0.0f, 0.0f, 70.0f}));
    float widest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        local.World().Step(physics_testing::kDt);
        glm::vec3 down = bob.Rotation() * glm::vec3(0.0f, -1.0f, 0.0f);
        if (i > 10) widest = std::max(widest, glm::degrees(std::acos(std::clamp(-down.y, -1.0f, 1.0f))));
        // Pulling it back inside the cone strains the joint for a moment, no more.
        ASSERT_LT(glm::length(bob.Position() - glm::vec3(0.0f, 3.0f, 0.0f)), 0.05f) << i;
    }
    EXPECT_LT(glm::length(bob.Position() - glm::vec3(0.0f, 3.0f, 0.0f)), 0.005f);
    EXPECT_LE(widest, 34.0f);
    // It swings, rather than being frozen.
    EXPECT_GT(widest, 5.0f);
}

TEST(JointTests, AJointFollowsItsBodiesAsTheyAreSwitchedOffAndOnOrDestroyed) {
    // The bar of HingedBar rests at its -30 limit, held at the hinge by the post, which has no
    // collider and is in the simulation only for the joint. After it has settled, one of the
    // bodies or the joint is disturbed between two steps (and, for some rows, undone one step
    // later); a joint that still has both bodies must hold the bar, one without must let it fall.
    struct Parts {
        GameObject& post;
        GameObject& bar;
    };
    using Change = void (*)(Parts&);
    struct Row {
        const char* name;
        Change change;
        Change undo; // one step after the change; none: the change stays
        bool held;
    } rows[] = {
        {"nothing happens", nullptr, nullptr, true},
        {"the post's body off", [](Parts& p) { p.post.GetComponent<Rigidbody>()->SetEnabled(false); },
         nullptr, false},
        // Switched on again once the joint has been rebuilt without it: found again by its joint.
        {"the post's body off for a step",
         [](Parts& p) { p.post.GetComponent<Rigidbody>()->SetEnabled(false); },
         [](Parts& p) { p.post.GetComponent<Rigidbody>()->SetEnabled(true); }, true},
        {"the post destroyed", [](Parts& p) { World::Current().Destroy(p.post); }, nullptr, false},
        {"the bar's body off for a step",
         [](Parts& p) { p.bar.GetComponent<Rigidbody>()->SetEnabled(false); },
         [](Parts& p) { p.bar.GetComponent<Rigidbody>()->SetEnabled(true); }, true},
        {"the joint off", [](Parts& p) { p.bar.GetComponent<HingeJoint>()->SetEnabled(false); }, nullptr,
         false},
        {"the joint destroyed", [](Parts& p) { World::Current().Destroy(*p.bar.GetComponent<HingeJoint>()); },
         nullptr, false},
        // A kinematic bar leaves the post nothing dynamic to hold, so the post leaves the
        // simulation; it must come back when the bar turns dynamic again.
        {"the bar kinematic for a step",
         [](Parts& p) { p.bar.GetComponent<Rigidbody>()->SetIsKinematic(true); },
         [](Parts& p) { p.bar.GetComponent<Rigidbody>()->SetIsKinematic(false); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::HeadlessWorld local;
        GameObject& rig = Build(HingedBar(+1.0f, -30.0f, 30.0f));
        Parts parts{rig.GetTransform().Find("Post")->GetGameObject(),
                    rig.GetTransform().Find("Bar")->GetGameObject()};
        Transform& bar = parts.bar.GetTransform();
        for (int i = 0; i < 100; ++i)
            local.World().Step(physics_testing::kDt);
        ASSERT_LT(glm::length(bar.Position() - glm::vec3(0.0f, 2.0f, 0.0f)), 0.01f);
        if (row.change) row.change(parts);
        local.World().Step(physics_testing::kDt);
        if (row.undo) row.undo(parts);
        for (int i = 0; i < 100; ++i)
            local.World().Step(physics_testing::kDt);
        if (row.held)
            EXPECT_LT(glm::length(bar.Position() - glm::vec3(0.0f, 2.0f, 0.0f)), 0.01f);
        else
            EXPECT_LT(bar.Position().y, 0.5f); // two seconds of falling
    }
}

} // namespace
