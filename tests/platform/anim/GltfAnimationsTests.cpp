/*
 * Tests the path from a glTF file on disk to a moving object tree. A small box model is written to
 * a temporary directory, then read back as nodes, clips and events, damaged in set ways to check
 * the error text, and read twice under a parse scope. The last test goes the whole way: a
 * controller file names the model, a template names the controller, and a stepped world must show
 * the poses, root motion and events. The tests share the node list and the clips, so a changed key
 * time or value there also changes the numbers expected further down.
 */
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/GltfAnimations.h"
#include "platform/core/GameObject.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/GltfFile.h"
#include "platform/resources/Resources.h"
#include "platform/resources/TreeBuilder.h"
#include "support/HeadlessWorld.h"
#include "support/TempDirectory.h"

#include "GltfFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

using namespace engine;

namespace {

// A box with a lid: Root -> Body -> Lid. "Open" turns the lid and lifts the box on Root;
// "Blink" steps the body's scale and says so half way.
const std::vector<anim_fixture::Node> kNodes = {
    {"Root", -1, {0, 0, 0}}, {"Body", 0, {0, 0.5f, 0}}, {"Lid", 1, {0, 0.5f, -0.25f}}};

std::vector<anim_fixture::Clip> Clips() {
    using anim_fixture::Quat;
    // The events of "Open" are listed late one first, 0.9 before 0.1, so that the reader has
    // something to sort. Key values have four components: rotations fill all of them, while
    // translations and scales leave the last at 0.
    return {{"Open",
             {{"Lid", "rotation", {0.0f, 1.0f}, {Quat({0, 0, 0}), Quat({-80, 0, 0})}},
              {"Root", "translation", {0.0f, 0.5f, 1.0f}, {{0, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, 0, 0}}}},
             {{0.9f, "OnOpened"}, {0.1f, "OnCreak"}}},
            {"Blink",
             {{"Body", "scale", {0.0f, 0.1f, 0.2f}, {{1, 1, 1, 0}, {1, 0.5f, 1, 0}, {1, 1, 1, 0}}, "STEP"}},
             {{0.1f, "OnBlink"}}}};
}

// Loads the JSON, lets the callback change it in place and writes it back over the same file. This
// way a case can break one field of an otherwise valid model.
void Rewrite(const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json j;
    {
        // The inner block closes the input stream before the same path is opened for writing,
        // which truncates it.
        std::ifstream in(file);
        in >> j;
    }
    edit(j);
    // The temporary stream is flushed and closed at the end of this statement, so the whole text
    // is on disk when the caller loads it.
    std::ofstream(file) << j.dump();
}

TEST(GltfAnimationsTests, ReadsNodesClipsInterpolationsAndSortedEvents) {
    handoff::testing::TempDirectory dir;
    auto file = dir.Path() / "box.gltf";
    anim_fixture::WriteGltf(file, kNodes, Clips());
    std::string error;
    auto set = LoadGltfAnimations(file, &error);
    // ASSERT leaves the test on failure, which keeps the lines below from going through a null
    // pointer.
    ASSERT_NE(set, nullptr) << error;

    ASSERT_EQ(set->nodes.size(), 3u);
    EXPECT_EQ(set->nodes[2].name, "Lid");
    EXPECT_EQ(set->nodes[2].parent, 1);
    EXPECT_EQ(set->nodes[0].parent, -1);
    // Positions stay relative to the parent: added up along Root and Body, the lid's y would be
    // 1.0 and not 0.5.
    EXPECT_EQ(set->nodes[2].position, glm::vec3(0, 0.5f, -0.25f));

    auto open = set->FindClip("Open");
    ASSERT_NE(open, nullptr);
    EXPECT_FLOAT_EQ(open->duration, 1.0f);
    ASSERT_EQ(open->tracks.size(), 2u);
    EXPECT_EQ(open->tracks[0].node, "Lid");
    EXPECT_EQ(open->tracks[0].property, TrackProperty::Rotation);
    // Half way between the keys at 0 and -80 degrees, linear sampling gives -40.
    EXPECT_LT(AngleBetween(ToQuat(open->tracks[0].Sample(0.5f)), QuatFromEuler({-40, 0, 0})), 0.05f);
    EXPECT_EQ(open->tracks[1].property, TrackProperty::Position);
    // 0.25 s is half way between the keys at 0 and 0.5 s, so y is half of 0.2.
    EXPECT_NEAR(open->tracks[1].Sample(0.25f).y, 0.1f, 1e-6f);
    ASSERT_EQ(open->events.size(), 2u);
    EXPECT_EQ(open->events[0].function, "OnCreak"); // sorted by time
    EXPECT_FLOAT_EQ(open->events[1].time, 0.9f);

    auto blink = set->FindClip("Blink");
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(blink->tracks[0].interpolation, Interpolation::Step);
    // A step track holds the earlier key right up to the next one: still 1 at 0.09 s, and 0.5 from
    // exactly 0.1 s on.
    EXPECT_EQ(blink->tracks[0].Sample(0.09f).y, 1.0f);
    EXPECT_EQ(blink->tracks[0].Sample(0.1f).y, 0.5f);
    EXPECT_EQ(set->FindClip("Missing"), nullptr);
}

TEST(GltfAnimationsTests, BrokenFilesAreRejectedWithTheFileAndTheField) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        const char* expected;
    };
    // Each edit breaks one thing, and the expected text is a part of the message, naming the field
    // by its path and index. The indices follow the order in Clips() and kNodes: animation 0 is
    // "Open", its channel 0 turns node 2, the lid.
    const Case cases[] = {
        {"cubic splines",
         [](nlohmann::json& j) { j["animations"][0]["samplers"][0]["interpolation"] = "CUBICSPLINE"; },
         "animation 0 'Open': samplers[0].interpolation: expected LINEAR or STEP, got \"CUBICSPLINE\""},
        {"morph weights",
         [](nlohmann::json& j) { j["animations"][0]["channels"][0]["target"]["path"] = "weights"; },
         "channels[0].target.path: expected translation, rotation or scale"},
        {"an event after the end",
         [](nlohmann::json& j) { j["animations"][0]["extras"]["events"][0]["time"] = 3.0; },
         "extras.events[0].time: expected a time within the clip"},
        {"an event without a function",
         [](nlohmann::json& j) { j["animations"][1]["extras"]["events"][0].erase("function"); },
         "animation 1 'Blink': extras.events[0]: expected an object with \"time\" and \"function\""},
        {"events that are not a list",
         [](nlohmann::json& j) { j["animations"][1]["extras"]["events"] = "often"; },
         "extras.events: expected an array"},
        {"an unnamed animated node", [](nlohmann::json& j) { j["nodes"][2].erase("name"); },
         "channels[0].target.node: expected a named node"},
        {"a sampler that does not exist",
         [](nlohmann::json& j) { j["animations"][0]["channels"][1]["sampler"] = 7; },
         "channels[1].sampler: expected a sampler index, got 7"},
    };
    // Every case starts from a freshly written file, so edits don't add up. The checks are EXPECT,
    // so one failing case doesn't hide the ones after it.
    for (const Case& c : cases) {
        handoff::testing::TempDirectory dir;
        auto file = dir.Path() / "box.gltf";
        anim_fixture::WriteGltf(file, kNodes, Clips());
        Rewrite(file, c.edit);
        std::string error;
        EXPECT_EQ(LoadGltfAnimations(file, &error), nullptr) << c.what;
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }

    handoff::testing::TempDirectory dir;
    std::string error;
    std::ofstream(dir.Path() / "noise.gltf") << "{ not json";
    EXPECT_EQ(LoadGltfAnimations(dir.Path() / "noise.gltf", &error), nullptr);
    EXPECT_NE(error.find("not a readable glTF 2.0 file"), std::string::npos) << error;
    // A missing file has its own message, apart from the one for a file that is there but can't be
    // parsed.
    EXPECT_EQ(LoadGltfAnimations(dir.Path() / "absent.gltf", &error), nullptr);
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
}

// A character's model and its clips come from one file: inside a parse scope the second reader
// gets the first one's parse (the file is damaged in between to show it), and once the scope
// ends the file is read again. A scope opened inside another keeps its parses for the outer one.
TEST(GltfAnimationsTests, AParseScopeReadsAFileOnceForItsModelAndItsClips) {
    handoff::testing::TempDirectory dir;
    auto file = dir.Path() / "box.gltf";
    anim_fixture::WriteGltf(file, kNodes, Clips());
    std::string error;
    {
        GltfParseScope outer;
        {
            // The model is loaded in the inner scope, which ends before the file is damaged, so
            // the clips below can come only from a parse kept by the outer one.
            GltfParseScope inner;
            auto model = ModelAsset::LoadFile(file.string(), "box.gltf", &error);
            ASSERT_NE(model, nullptr) << error;
            ASSERT_EQ(model->nodes.size(), 3u);
        }
        std::ofstream(file) << "{ not json";
        auto set = LoadGltfAnimations(file, &error);
        ASSERT_NE(set, nullptr) << error;
        ASSERT_EQ(set->clips.size(), 2u);
        EXPECT_EQ(set->clips[0]->name, "Open");
        EXPECT_EQ(set->nodes[2].name, "Lid");
    }
    // With both scopes gone the damaged text is what gets read, which also proves that the success
    // above did not come from the disk.
    EXPECT_EQ(LoadGltfAnimations(file, &error), nullptr);
    EXPECT_NE(error.find("not a readable glTF 2.0 file"), std::string::npos) << error;
    EXPECT_EQ(ModelAsset::LoadFile(file.string(), "box.gltf", &error), nullptr);
}

// Counts the events of the box's clips.
class BoxEvents final : public Component {
    ENGINE_COMPONENT(BoxEvents)
public:
    std::vector<std::string> calls;
    // Stores each name as its own string, since the view need not outlive the call, and returns
    // true to report the operation as handled.
    bool InvokeNamed(std::string_view operation) override {
        calls.emplace_back(operation);
        return true;
    }
};
// Registration lets the template below create this component from its type name.
ENGINE_REGISTER_COMPONENT(BoxEvents);

TEST(GltfAnimationsTests, AnAnimatorFromAFilePlaysTheModelsClipsOnItsNodes) {
    handoff::testing::TempDirectory dir;
    // The resource root is shared by the whole process, so the old one is kept here and put back
    // at the end.
    std::filesystem::path previousRoot = Resources::Root();
    Resources::SetRoot(dir.Path());
    std::filesystem::create_directories(dir.Path() / "Models");
    std::filesystem::create_directories(dir.Path() / "Animators");
    anim_fixture::WriteGltf(dir.Path() / "Models/Box.gltf", kNodes, Clips());
    // Paths in here are relative to the resource root. "Open" doesn't loop, so it rests on its
    // last keys once its 1 s is over, and the trigger can start "Blink" from any state with a fade
    // of 0.1 s.
    std::ofstream(dir.Path() / "Animators/Box.controller.json") << R"({"model": "Models/Box.gltf",
        "parameters": [{"name": "Blink", "type": "trigger"}],
        "defaultState": "Open",
        "states": [{"name": "Open", "clip": "Open", "loop": false}, {"name": "Blink", "clip": "Blink"}],
        "transitions": [{"from": "Any", "to": "Blink", "trigger": "Blink", "duration": 0.1}]})";

    {
        // The block destroys the world and its animator before the controller cache is cleared and
        // the root changes back.
        testing_support::HeadlessWorld world;
        // The object tree as a scene file writes it: the animator reads its controller by path.
        Template tpl;
        tpl.path = "Box";
        tpl.file = "Box.json";
        // The object names match the glTF node names that the clips' tracks refer to. The animator
        // sits on Box, one level above Root.
        tpl.root = nlohmann::json::parse(R"({"name": "Box",
            "components": [{"type": "Animator", "fields": {"controller": "Animators/Box.controller", "applyRootMotion": true}},
                           {"type": "BoxEvents"}],
            "children": [{"name": "Root", "children": [{"name": "Body", "transform": {"position": [0, 0.5, 0]},
                           "children": [{"name": "Lid", "transform": {"position": [0, 0.5, -0.25]}}]}]}]})");
        GameObject* box = Instantiate(tpl);
        ASSERT_NE(box, nullptr);
        auto* animator = box->GetComponent<Animator>();
        ASSERT_NE(animator, nullptr);
        ASSERT_NE(animator->Controller(), nullptr);
        EXPECT_TRUE(animator->ApplyRootMotion());
        // 30 steps are 0.5 s at 60 steps a second: the lid is half way to -80 degrees and the lift
        // is at its peak of 0.2.
        world.Step(30);
        Transform* lid = box->GetTransform().Find("Root/Body/Lid");
        EXPECT_LT(AngleBetween(lid->LocalRotation(), QuatFromEuler({-40, 0, 0})), 0.05f);
        // Root motion: the lift moved the box itself, not its Root.
        EXPECT_NEAR(box->GetTransform().LocalPosition().y, 0.2f, 1e-3f);
        EXPECT_EQ(box->GetTransform().Find("Root")->LocalPosition(), glm::vec3(0.0f));
        // 70 steps in all, about 1.17 s, go past the end of the clip: the lift is back at 0 and
        // both events have fired once, in time order.
        world.Step(40);
        EXPECT_NEAR(box->GetTransform().LocalPosition().y, 0.0f, 1e-3f);
        auto* events = box->GetComponent<BoxEvents>();
        EXPECT_EQ(events->calls, (std::vector<std::string>{"OnCreak", "OnOpened"}));
        animator->SetTrigger("Blink");
        // 3 steps are 0.05 s, inside the fade: the state already reads "Blink", while the body's
        // scale is still at the first key's 1.
        world.Step(3);
        EXPECT_EQ(animator->CurrentStateName(), "Blink");
        EXPECT_EQ(box->GetTransform().Find("Root/Body")->LocalScale().y, 1.0f);
        world.Step(6); // the fade is over, and the step key at 0.1 s holds
        // 9 steps after the trigger are 0.15 s, between the keys at 0.1 and 0.2 s.
        EXPECT_EQ(box->GetTransform().Find("Root/Body")->LocalScale().y, 0.5f);
    }
    // Drops the controller read from the temporary directory, so that it doesn't stay cached for
    // later tests.
    AnimatorController::ClearCache();
    Resources::SetRoot(previousRoot);
}

} // namespace
