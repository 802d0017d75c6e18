/*
 * Drives the ragdoll component through a headless physics world and checks its two states: inert,
 * with kinematic bodies and disabled colliders, and live, with both switched over. Most tests
 * spawn the ragdoll template, or an edited copy of its tree, through the fixture, step the world,
 * then compare bone positions or velocities before and after SetActive or a push. The knock-down
 * scenario is a free function that builds its own world and returns the recorded poses, so that
 * one test can run it twice and compare the bytes. Bodies are addressed by index throughout, so
 * the order of the component's lists matters.
 */
#include "actors/RagdollController.h"

#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
using handoff::RagdollController;

namespace {

// Durations are counted in steps of this length: 15 steps are 0.3 s, 60 are 1.2 s and 300 are 6 s
// of game time.
constexpr float kRagdollStep = 0.02f;
constexpr const char* kTemplate = "Prefabs/Ragdoll";

// The order is part of what is tested: entry i must name body i and collider i, and index 0 is
// read as the pelvis wherever one bone stands for the whole figure.
const std::vector<std::string> kBones = {"Pelvis",     "Spine",      "Chest",      "Head",
                                         "UpperArm.L", "LowerArm.L", "UpperArm.R", "LowerArm.R",
                                         "UpperLeg.L", "LowerLeg.L", "UpperLeg.R", "LowerLeg.R"};

// Counts the trigger reports reaching its object, and those about ragdoll bones.
class ReportCounter final : public Component {
    ENGINE_COMPONENT(ReportCounter)
public:
    int reports = 0;
    int boneReports = 0;
    void OnTriggerEnter(Collider& other) override { Count(other); }
    void OnTriggerExit(Collider& other) override { Count(other); }

private:
    // Enter and exit both end here, so a collider that passes right through a volume adds two
    // reports, not one.
    void Count(Collider& other) {
        ++reports;
        if (other.GetGameObject().Layer() == PhysicsLayer::Ragdoll) ++boneReports;
    }
};

// Rewrites every component entry of a template tree.
void ForEachComponent(nlohmann::json& node, const std::function<void(nlohmann::json&)>& edit) {
    // The contains checks come first because operator[] on a mutable JSON object inserts a null
    // entry for a missing key, which would change the tree that is about to be instantiated.
    if (node.contains("components"))
        for (auto& c : node["components"])
            edit(c);
    if (node.contains("children"))
        for (auto& child : node["children"])
            ForEachComponent(child, edit);
}

// Copies the values in list order, so a snapshot stays as it was while the bodies go on moving,
// and two snapshots can be compared entry by entry.
std::vector<glm::vec3> Positions(const RagdollController& ragdoll) {
    std::vector<glm::vec3> out;
    for (const auto& body : ragdoll.Rigidbodies())
        out.push_back(body->GetTransform().Position());
    return out;
}

// Works on the colliders' bounds rather than the bodies' positions, so the thickness of a part
// counts. With no colliders the starting value of 1e9 comes back.
float LowestPoint(const RagdollController& ragdoll) {
    float lowest = 1e9f;
    for (const auto& c : ragdoll.Colliders())
        lowest = std::min(lowest, c->GetBounds().min.y);
    return lowest;
}

// GoogleTest builds a new fixture for each test, so each one gets a fresh world and no bones or
// gravity settings are carried over from another.
class RagdollControllerTests : public ::testing::Test {
protected:
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i)
            world.World().Step(kRagdollStep);
    }
    void Ground() {
        GameObject& g = world.World().CreateObject("Ground");
        g.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
        g.AddComponent<BoxCollider>().SetSize({60.0f, 1.0f, 60.0f});
    }
    // A given tree is wrapped in a temporary template; a null pointer means the real one is
    // instantiated by its path. Failure is thrown because GoogleTest's fatal assertions cannot be
    // used in a function that returns a value.
    GameObject& Spawn(const nlohmann::json* tree = nullptr) {
        GameObject* root = nullptr;
        if (tree) {
            Template tpl;
            tpl.path = tpl.file = "ragdoll-variant";
            tpl.root = *tree;
            root = Instantiate(tpl);
        } else {
            root = Instantiate(kTemplate);
        }
        if (!root) throw std::runtime_error("the ragdoll template did not instantiate");
        return *root;
    }
    // Returns a copy, so a test may edit the tree freely without changing the loaded template.
    nlohmann::json TemplateTree() {
        auto tpl = Resources::LoadTemplate(kTemplate);
        if (!tpl) throw std::runtime_error("no ragdoll template");
        return tpl->root;
    }

    testing_support::HeadlessWorld world;
};

TEST_F(RagdollControllerTests, TheTemplateListsEveryBoneAndStartsInert) {
    GameObject& root = Spawn();
    auto& ragdoll = *root.GetComponent<RagdollController>();
    ASSERT_EQ(ragdoll.Rigidbodies().size(), kBones.size());
    ASSERT_EQ(ragdoll.Colliders().size(), kBones.size());
    for (size_t i = 0; i < kBones.size(); ++i) {
        EXPECT_EQ(ragdoll.Rigidbodies()[i]->GetGameObject().Name(), kBones[i]);
        // Compared by address: body i and collider i must sit on the very same object, which keeps
        // the two lists aligned by index.
        EXPECT_EQ(&ragdoll.Colliders()[i]->GetGameObject(), &ragdoll.Rigidbodies()[i]->GetGameObject());
        EXPECT_EQ(ragdoll.Rigidbodies()[i]->GetGameObject().Layer(), PhysicsLayer::Ragdoll);
    }
    // The inert state is looked at after a step, so that start-up work done by the world has had
    // its turn.
    Step();
    for (const auto& body : ragdoll.Rigidbodies())
        EXPECT_TRUE(body->IsKinematic());
    for (const auto& collider : ragdoll.Colliders())
        EXPECT_FALSE(collider->Enabled());
    // The character stands about 1.8 tall with its feet at 0.
    ragdoll.SetActive(true);
    // There is no ground here, so the figure already falls during this step. At a gravity of about
    // 9.8 that is 9.8 × 0.02 × 0.02, or some 0.004 units, well inside the 0.05 allowed below.
    Step();
    float top = -1e9f;
    for (const auto& c : ragdoll.Colliders())
        top = std::max(top, c->GetBounds().max.y);
    EXPECT_NEAR(top, 1.8f, 0.05f);
    EXPECT_NEAR(LowestPoint(ragdoll), 0.0f, 0.05f);
}

TEST_F(RagdollControllerTests,
       BonesNeitherFallNorCollideBeforeSwitchingOnEvenIfTheTemplateLeftThemSimulated) {
    nlohmann::json tree = TemplateTree();
    // Turns the template into the worst case: simulated bodies and enabled colliders. The
    // component itself then has to make the bones inert before the first physics step moves them.
    // Entries without an "enabled" key are left as they are.
    ForEachComponent(tree, [](nlohmann::json& c) {
        if (c["type"] == "Rigidbody") c["fields"]["isKinematic"] = false;
        if (c.contains("enabled")) c["enabled"] = true;
    });
    // A volume on the default layer around the whole body would hear any live bone.
    GameObject& volume = world.World().CreateObject("Volume");
    volume.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
    auto& box = volume.AddComponent<BoxCollider>();
    // Centred at height 1, the box spans heights 0 to 2 and so encloses the whole figure of about
    // 1.8.
    box.SetSize({2.0f, 2.0f, 2.0f});
    box.SetIsTrigger(true);
    auto& counter = volume.AddComponent<ReportCounter>();
    GameObject& root = Spawn(&tree);
    auto& ragdoll = *root.GetComponent<RagdollController>();
    std::vector<glm::vec3> before = Positions(ragdoll);
    Step(60);
    // Exact equality is intended. One simulated step would already shift a bone slightly, and a
    // tolerance could hide that.
    EXPECT_EQ(Positions(ragdoll), before);
    EXPECT_EQ(counter.reports, 0);
}

TEST_F(RagdollControllerTests, SetActiveSwitchesBodiesAndCollidersBothWays) {
    // In the air, so that switched on it falls at once.
    GameObject& root = Spawn();
    auto& ragdoll = *root.GetComponent<RagdollController>();
    Step();
    ragdoll.SetActive(true);
    for (const auto& body : ragdoll.Rigidbodies())
        EXPECT_FALSE(body->IsKinematic());
    for (const auto& collider : ragdoll.Colliders())
        EXPECT_TRUE(collider->Enabled());
    // Read after switching on but before any step, so it is still the height at which the pelvis
    // was held.
    float standing = ragdoll.Rigidbodies()[0]->GetTransform().Position().y;
    Step(15);
    float falling = ragdoll.Rigidbodies()[0]->GetTransform().Position().y;
    // In 0.3 s a free fall at about 9.8 covers roughly 0.45 units, so a drop of 0.3 leaves a
    // margin while still ruling out a body that hangs in place.
    EXPECT_LT(falling, standing - 0.3f);
    ragdoll.SetActive(false);
    for (const auto& body : ragdoll.Rigidbodies())
        EXPECT_TRUE(body->IsKinematic());
    for (const auto& collider : ragdoll.Colliders())
        EXPECT_FALSE(collider->Enabled());
    // Taken while the bodies have just been falling. If switching off left them any motion, the
    // next 15 steps would show it.
    std::vector<glm::vec3> frozen = Positions(ragdoll);
    Step(15);
    EXPECT_EQ(Positions(ragdoll), frozen);
}

TEST_F(RagdollControllerTests, AnInertRagdollSwitchedOnStartsWhereItsCharacterHasTakenIt) {
    GameObject& root = Spawn();
    auto& ragdoll = *root.GetComponent<RagdollController>();
    Step();
    // Moves the root by 0.2 a step, 25 times, so it ends at z = 5. The bones are inert all the way
    // and must be carried along by the hierarchy instead of staying where they were spawned.
    for (int i = 1; i <= 25; ++i) {
        root.GetTransform().SetPosition({0.0f, 0.0f, 0.2f * i});
        Step();
    }
    ragdoll.SetActive(true);
    Step();
    glm::vec3 pelvis = ragdoll.Rigidbodies()[0]->GetTransform().Position();
    // The pelvis must start from the character's latest place, z = 5, at its standing height of
    // 0.94. The tolerance leaves room for the one live step taken since.
    EXPECT_NEAR(pelvis.z, 5.0f, 0.01f);
    EXPECT_NEAR(pelvis.y, 0.94f, 0.01f);
}

TEST_F(RagdollControllerTests, AnExplosionWhileInertChangesNothing) {
    // Without gravity, any speed found after switching on could come only from a push that had
    // been stored.
    world.World().Service<PhysicsWorld>().SetGravity(glm::vec3(0.0f));
    GameObject& root = Spawn();
    auto& ragdoll = *root.GetComponent<RagdollController>();
    Step();
    std::vector<glm::vec3> before = Positions(ragdoll);
    // The same centre and strength as in the knock-down further down, where they throw a live
    // ragdoll more than a unit away.
    ragdoll.ApplyExplosionForce({0.0f, 1.0f, 0.6f}, 700.0f);
    Step(30);
    EXPECT_EQ(Positions(ragdoll), before);
    // Nor is the push kept for later.
    ragdoll.SetActive(true);
    Step(30);
    for (const auto& body : ragdoll.Rigidbodies())
        EXPECT_LT(glm::length(body->Velocity()), 0.01f);
}

// The strength, radius, lift and mode of the push, on free bodies at known distances.
TEST_F(RagdollControllerTests, ThePushIs700OverOneStepFallingToNothingFiveUnitsAway) {
    world.World().Service<PhysicsWorld>().SetGravity(glm::vec3(0.0f));
    // Builds a 2 kg sphere on the z axis. Drag is zero so that the speed after one step is the
    // effect of the push alone.
    auto body = [](const char* name, float z) {
        return nlohmann::json{{"name", name},
                              {"transform", {{"position", {0, 0, z}}}},
                              {"components",
                               {{{"type", "Rigidbody"}, {"fields", {{"mass", 2.0}, {"drag", 0.0}}}},
                                {{"type", "SphereCollider"}, {"fields", {{"radius", 0.1}}}}}}};
    };
    // The references name the children, and their order fixes the indices used below: 0 is Near, 1
    // is Edge and 2 is Far.
    nlohmann::json tree = {
        {"name", "Rag"},
        {"components",
         {{{"type", "RagdollController"},
           {"fields", {{"rigidbodies", {{{"ref", "Near"}}, {{"ref", "Edge"}}, {{"ref", "Far"}}}}}}}}},
        {"children", {body("Near", 4.0f), body("Edge", 5.0f), body("Far", 5.5f)}}};
    GameObject& root = Spawn(&tree);
    auto& ragdoll = *root.GetComponent<RagdollController>();
    Step();
    ragdoll.SetActive(true);
    // Applied after switching on, since an inert ragdoll ignores a push, and before the step that
    // turns the force into speed.
    ragdoll.ApplyExplosionForce(glm::vec3(0.0f), 700.0f);
    Step();
    // Near: 700 × (1 − 4/5) for 0.02 s on 2 kg, along the line from 0.1 below the centre.
    glm::vec3 expected = glm::normalize(glm::vec3(0.0f, 0.1f, 4.0f)) * (700.0f * 0.2f * kRagdollStep / 2.0f);
    // In numbers: 700 × 0.2 is a force of 140, which over 0.02 s on 2 kg gives a speed of 1.4,
    // split into about 0.035 upwards and 1.3996 along z. The lift tilts the direction, while the
    // falloff still uses the plain distance of 4.
    glm::vec3 nearV = ragdoll.Rigidbodies()[0]->Velocity();
    EXPECT_NEAR(nearV.y, expected.y, 1e-4f);
    EXPECT_NEAR(nearV.z, expected.z, 1e-4f);
    // At distance 5 the factor is 1 − 5/5 = 0. At 5.5 the bare formula would give −0.1 and pull
    // the body inwards, so the exact zero for Far shows that the push ends at the radius.
    EXPECT_EQ(ragdoll.Rigidbodies()[1]->Velocity(), glm::vec3(0.0f));
    EXPECT_EQ(ragdoll.Rigidbodies()[2]->Velocity(), glm::vec3(0.0f));
}

TEST_F(RagdollControllerTests, EmptyListsAreFine) {
    // Opened before the component is added, so a complaint logged during its creation or start-up
    // is caught as well.
    LogCapture log;
    GameObject& o = world.World().CreateObject("Empty");
    auto& ragdoll = o.AddComponent<RagdollController>();
    Step();
    ragdoll.SetActive(true);
    ragdoll.ApplyExplosionForce(glm::vec3(0.0f), 700.0f);
    Step();
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RagdollControllerTests, DebugGetRigidbodiesFillsBothListsFromTheActiveHierarchy) {
    nlohmann::json tree = TemplateTree();
    // Empties the fields of the first component entry, taken to be the controller's. The check for
    // an empty list below would fail if another component came first in the template.
    tree["components"][0]["fields"] = nlohmann::json::object();
    GameObject& root = Spawn(&tree);
    auto& ragdoll = *root.GetComponent<RagdollController>();
    EXPECT_TRUE(ragdoll.Rigidbodies().empty());
    // Called twice on purpose: the second call must replace the lists. If it appended, there would
    // be 24 entries instead of 12.
    ragdoll.DEBUG_GetRigidbodies();
    ragdoll.DEBUG_GetRigidbodies();
    ASSERT_EQ(ragdoll.Rigidbodies().size(), kBones.size());
    ASSERT_EQ(ragdoll.Colliders().size(), kBones.size());
    for (size_t i = 0; i < kBones.size(); ++i) {
        EXPECT_EQ(ragdoll.Rigidbodies()[i]->GetGameObject().Name(), kBones[i]);
        EXPECT_EQ(ragdoll.Colliders()[i]->GetGameObject().Name(), kBones[i]);
    }
    // Disabled colliders count; bones under an inactive object do not.
    root.GetTransform().Find("Pelvis/UpperLeg.R")->GetGameObject().SetActive(false);
    // The right thigh takes the shin below it out of the active hierarchy too, so two of the
    // twelve bones drop out and ten remain.
    ragdoll.DEBUG_GetRigidbodies();
    EXPECT_EQ(ragdoll.Rigidbodies().size(), kBones.size() - 2);
    EXPECT_EQ(ragdoll.Colliders().size(), kBones.size() - 2);
}

// The knock-down as the level plays it: an enemy just in front of the hero, the ragdoll
// switched on and pushed with 700 from one unit above the enemy, within the same call.
struct KnockDown {
    // Bone positions before switching on, after ten steps (0.2 s) and after all 300 steps (6 s),
    // each in the order of the bodies list.
    std::vector<glm::vec3> start, early, end;
    std::vector<glm::quat> endRotations;
    // Sampled after every step, so it catches a part that dips into the ground and comes back up;
    // lowestAtRest is read once, at the end.
    float lowestEver = 1e9f;
    int characterReports = 0;
    bool allResting = true;
    float lowestAtRest = 1e9f;
};

// Uses a world of its own instead of the fixture's, so two runs start from the same state and any
// difference between them comes from the simulation.
KnockDown RunKnockDown() {
    testing_support::HeadlessWorld local;
    World& w = local.World();
    KnockDown out;
    GameObject& ground = w.CreateObject("Ground");
    // The box is 1 unit thick, so a centre at −0.5 puts its top at height 0, and every height
    // below can be read as height above the ground.
    ground.GetTransform().SetPosition({0.0f, -0.5f, 0.0f});
    ground.AddComponent<BoxCollider>().SetSize({60.0f, 1.0f, 60.0f});
    // The hero carries the ragdoll, a kinematic body with a solid capsule and a trigger
    // volume, all on the character layer.
    GameObject& hero = w.CreateObject("Hero");
    hero.SetLayer(PhysicsLayer::Character);
    hero.AddComponent<Rigidbody>().SetIsKinematic(true);
    auto& capsule = hero.AddComponent<CapsuleCollider>();
    capsule.SetRadius(0.3f);
    capsule.SetHeight(1.8f);
    // With a height of 1.8 and its centre at 0.9, the capsule stands on the ground and fills the
    // space of the bones. Their layers are what must keep the two apart once the ragdoll goes
    // live.
    capsule.SetCenter({0.0f, 0.9f, 0.0f});
    GameObject& volume = w.CreateObject("Volume");
    volume.SetLayer(PhysicsLayer::Character);
    volume.GetTransform().SetParent(&hero.GetTransform(), false);
    auto& box = volume.AddComponent<BoxCollider>();
    box.SetSize({3.0f, 3.0f, 3.0f});
    box.SetIsTrigger(true);
    auto& counter = volume.AddComponent<ReportCounter>();
    GameObject* root = Instantiate(kTemplate, &hero.GetTransform());
    auto& ragdoll = *root->GetComponent<RagdollController>();
    for (int i = 0; i < 5; ++i)
        w.Step(kRagdollStep);

    const glm::vec3 enemy(0.0f, 0.0f, 0.6f);
    const glm::vec3 from = enemy + glm::vec3(0.0f, 1.0f, 0.0f);
    out.start = Positions(ragdoll);
    // Order matters: the push is dropped while the ragdoll is inert, so it has to be switched on
    // first. No step runs in between, which proves that the bodies accept a force at once.
    ragdoll.SetActive(true);
    ragdoll.ApplyExplosionForce(from, 700.0f);
    for (int i = 0; i < 300; ++i) {
        w.Step(kRagdollStep);
        if (i == 9) out.early = Positions(ragdoll);
        out.lowestEver = std::min(out.lowestEver, LowestPoint(ragdoll));
    }
    out.end = Positions(ragdoll);
    out.lowestAtRest = LowestPoint(ragdoll);
    for (const auto& body : ragdoll.Rigidbodies()) {
        out.endRotations.push_back(body->GetTransform().Rotation());
        // A body counts as resting when it sleeps or is slower than 0.05 units per second; a
        // single moving bone makes the result false for good.
        out.allResting = out.allResting && (body->IsSleeping() || glm::length(body->Velocity()) < 0.05f);
    }
    // Takes the bone reports alone. The volume reaches 1.5 units below the hero's origin and so
    // into the ground, which is of no interest here.
    out.characterReports = counter.boneReports;
    return out;
}

TEST_F(RagdollControllerTests, TheKnockDownThrowsThePartsAwayAndLaysThemOnTheGround) {
    KnockDown k = RunKnockDown();
    // Must match the centre used in RunKnockDown, because the distances below are measured from
    // it.
    const glm::vec3 from(0.0f, 1.0f, 0.6f);
    // Fatal, because the loop indexes the recorded lists by bone and would read past the end of a
    // shorter one.
    ASSERT_EQ(k.early.size(), kBones.size());
    for (size_t i = 0; i < kBones.size(); ++i) {
        SCOPED_TRACE(kBones[i]);
        // Away from the centre in the first fifth of a second, and thrown back (-z).
        EXPECT_GT(glm::length(k.early[i] - from), glm::length(k.start[i] - from) + 0.1f);
        EXPECT_LT(k.end[i].z, k.start[i].z - 0.5f);
        EXPECT_GT(k.end[i].y, 0.0f);
    }
    // Thrown a good way, then still, lying on the ground.
    EXPECT_GT(glm::length(glm::vec2(k.end[0].x, k.end[0].z) - glm::vec2(k.start[0].x, k.start[0].z)), 1.0f);
    EXPECT_TRUE(k.allResting);
    EXPECT_GT(k.lowestAtRest, -0.01f);
    // Landing at several units per second, a part may dip into the ground for a step or two
    // (a fixed step of 0.02 s is discrete), but never by more than a fraction of the
    // thinnest part (the forearm, 0.08 across): nothing goes through.
    EXPECT_GT(k.lowestEver, -0.05f);
    // The hero's own capsule and volume never met a bone.
    EXPECT_EQ(k.characterReports, 0);
}

TEST_F(RagdollControllerTests, AReplayedKnockDownEndsInBitIdenticalPoses) {
    KnockDown a = RunKnockDown();
    KnockDown b = RunKnockDown();
    ASSERT_EQ(a.end.size(), b.end.size());
    // Compares bytes, which is stricter than ==: 0.0 and −0.0 would count as different. A vec3
    // holds three floats, so no padding bytes take part.
    EXPECT_EQ(std::memcmp(a.end.data(), b.end.data(), a.end.size() * sizeof(glm::vec3)), 0);
    EXPECT_EQ(
        std::memcmp(a.endRotations.data(), b.endRotations.data(), a.endRotations.size() * sizeof(glm::quat)),
        0);
}

} // namespace
