/*
 * Exercises loading object trees and scenes from JSON, and the path rules for reading assets. Each
 * test writes its files into a fresh temporary folder that the fixture makes the resource root,
 * then loads them by a path without extension and inspects the resulting objects or the captured
 * log. The Marker component carries the loaded data: its Describe links JSON keys to members, and
 * its Awake records what a peer looked like at that moment. Loads requested with LoadSceneAsync
 * are checked after a world.Step, which carries them out.
 */
#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/resources/Resources.h"
#include "platform/resources/TreeBuilder.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace engine;

namespace {

// Holds one member for each shape of data the templates use: plain numbers, a reference to an
// object, a reference to a component, a list of references and a list of records.
class Marker : public Component {
    ENGINE_COMPONENT(Marker)
public:
    struct Stop {
        float at = 0.0f;
        Ref<GameObject> where;
        // A record describes itself like a component does, which is why its errors nest, as in
        // "field 'stops[1]': field 'at'".
        void Describe(FieldVisitor& v) {
            v.Field("at", at);
            v.Field("where", where);
        }
    };
    int value = 0;
    float speed = 1.0f;
    Ref<GameObject> target;
    Ref<Marker> peer;
    std::vector<Ref<Transform>> points;
    std::vector<Stop> stops;
    // Left out of Describe, so a template cannot set it; -1 means that Awake found no peer.
    int awakeSawPeerValue = -1;
    // The strings are the keys accepted under "fields" in a template. A key not named here is
    // reported as unknown, so renaming one breaks the JSON in the tests below.
    void Describe(FieldVisitor& v) override {
        v.Field("value", value);
        v.Field("speed", speed);
        v.Field("target", target);
        v.Field("peer", peer);
        v.Field("points", points);
        v.StructList("stops", stops);
    }

protected:
    // In the Hero template the root's peer is Spot, so the root stores 3, while Spot has no peer
    // and stores -1.
    void Awake() override { awakeSawPeerValue = peer ? peer->value : -1; }
};
ENGINE_REGISTER_COMPONENT(Marker);

Routine Forever(int* counter) {
    while (true) {
        co_await WaitForNextFrame{};
        ++*counter;
    }
}

class SceneTests : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's with a unique suffix, so it needs a writable array and not a
        // string literal.
        char pattern[] = "/tmp/handoff-assets-XXXXXX";
        root = mkdtemp(pattern);
        // The root is shared by the whole process, so the old one is kept and put back in
        // TearDown; otherwise later tests would look in a deleted folder.
        previousRoot = Resources::Root();
        Resources::SetRoot(root);
    }
    void TearDown() override {
        Resources::SetRoot(previousRoot);
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((root / relative).parent_path());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test loads it.
        std::ofstream(root / relative) << text;
    }

    std::filesystem::path root, previousRoot;
    testing_support::HeadlessWorld world;
};

// Both references use the path "Spot", counted from the template's own root. The two Markers hold
// 7 and 3, so a check can tell which one a reference reached.
const char* kHeroTemplate = R"({
  "name": "Hero",
  "components": [{"type": "Marker", "fields": {"value": 7, "target": {"ref": "Spot"}, "peer": {"ref": "Spot"}}}],
  "children": [
    {"name": "Spot", "transform": {"position": [0, 1, 0]}, "components": [{"type": "Marker", "fields": {"value": 3}}]}
  ]
})";

TEST_F(SceneTests, InstantiatingATemplateRemapsReferencesIntoTheNewCopy) {
    Write("Prefabs/Hero.json", kHeroTemplate);
    GameObject* a = Instantiate("Prefabs/Hero");
    GameObject* b = Instantiate("Prefabs/Hero");
    ASSERT_TRUE(a && b);
    Marker* ma = a->GetComponent<Marker>();
    Marker* mb = b->GetComponent<Marker>();
    EXPECT_EQ(ma->value, 7);
    EXPECT_EQ(ma->target.Get(), &a->GetTransform().Find("Spot")->GetGameObject());
    EXPECT_EQ(mb->target.Get(), &b->GetTransform().Find("Spot")->GetGameObject());
    // Two copies must not share a target; a reference bound once in the cached template and then
    // copied would fail here.
    EXPECT_NE(ma->target.Get(), mb->target.Get());
    // Created hooks run once the tree is wired: the peer's fields are already loaded.
    EXPECT_EQ(ma->awakeSawPeerValue, 3);
}

TEST_F(SceneTests, NestedTemplatesTakeOverridesAndOuterReferences) {
    Write("Prefabs/Hero.json", kHeroTemplate);
    // The override's path "Spot" is looked up inside Hero2, but its reference "Hero1" is looked up
    // from the level's root, since the outer file wrote it. That lets an override point at a
    // sibling of the instance it changes.
    Write("Levels/1.json", R"({
      "name": "Level",
      "components": [{"type": "Marker", "fields": {"points": [{"ref": "Hero1/Spot"}, {"ref": "Hero2/Spot"}]}}],
      "children": [
        {"template": "Prefabs/Hero", "name": "Hero1", "transform": {"position": [0, 0, 5]}},
        {"template": "Prefabs/Hero", "name": "Hero2",
         "overrides": [{"path": "Spot", "components": [{"type": "Marker", "fields": {"value": 9, "target": {"ref": "Hero1"}}}]}]}
      ]
    })");
    GameObject* level = Instantiate("Levels/1");
    ASSERT_TRUE(level);
    auto* marker = level->GetComponent<Marker>();
    ASSERT_EQ(marker->points.size(), 2u);
    // Hero1 stands at z = 5 and its Spot sits at local y = 1, so the first point must be at height
    // 1 and depth 5. This shows that the instance's transform was applied and the template's child
    // kept its own.
    EXPECT_NEAR(marker->points[0]->Position().z, 5.0f, 1e-5f);
    EXPECT_NEAR(marker->points[0]->Position().y, 1.0f, 1e-5f);
    Marker* spot2 = level->GetTransform().Find("Hero2/Spot")->GetGameObject().GetComponent<Marker>();
    // The override replaces the template's 3 with 9.
    EXPECT_EQ(spot2->value, 9);
    EXPECT_EQ(spot2->target.Get(), &level->GetTransform().Find("Hero1")->GetGameObject());
}

// Each case breaks one rule and names a fragment of the message it must produce. The last one
// instances its own file, which has to end in an error showing the chain instead of endless
// recursion.
TEST_F(SceneTests, BrokenTemplatesAreRejectedWithFileObjectAndFieldAndLeaveNothing) {
    struct Case {
        const char* text;
        const char* expectedFragment;
    } cases[] = {
        {R"({"name": "L", "components": [{"type": "Nope"}]})", "unknown component type 'Nope'"},
        {R"({"name": "L", "children": [{"name": "C", "components": [{"type": "Marker", "fields": {"value": "x"}}]}]})",
         "object 'C': component Marker: field 'value': expected an integer, got string"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"target": {"ref": "Missing"}}}]})",
         "field 'target': no object at path 'Missing'"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"peer": {"ref": "C"}}}], "children": [{"name": "C"}]})",
         "object 'C' has no Marker"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"valu": 1}}]})", "unknown field 'valu'"},
        {R"({"name": "L", "transform": {"position": [1, 2]}})", "expected an array of 3 numbers"},
        {R"({"name": "L", "children": [{"template": "Prefabs/Absent"}]})", "cannot load template"},
        {R"({"name": "L", "children": [{"template": "Levels/Broken"}]})", "\"Levels/Broken\" instances itself (Levels/Broken -> Levels/Broken)"},
    };
    for (const Case& c : cases) {
        Write("Levels/Broken.json", c.text);
        // The cases reuse one path, so without this a cached earlier text could be loaded in place
        // of the one just written.
        Resources::ClearCache();
        // An equal count afterwards proves that a failed load also removed the objects it had
        // already made, such as the parent of a bad child.
        size_t before = world.World().ObjectCount();
        LogCapture log;
        EXPECT_EQ(Instantiate("Levels/Broken"), nullptr) << c.text;
        EXPECT_TRUE(log.Contains(c.expectedFragment)) << c.text << "\nlog: " << (log.Lines().empty() ? "" : log.Lines()[0]);
        EXPECT_TRUE(log.Contains("Broken.json")) << c.text;
        EXPECT_EQ(world.World().ObjectCount(), before) << c.text;
    }
    // This text is not valid JSON at all, so it fails in the parser, before there is an object or
    // field to name.
    Write("Levels/Malformed.json", R"({"name": )");
    LogCapture log;
    EXPECT_EQ(Instantiate("Levels/Malformed"), nullptr);
    EXPECT_TRUE(log.Contains("Malformed.json"));
}

// The whole message, as a content author reads it: the file, the object's path in it, the
// component, and the field down to a record of a list, also for a reference that is bound only
// once the whole tree exists and for a template nested in another.
TEST_F(SceneTests, ErrorsNameTheFileTheObjectPathAndTheFieldInFull) {
    Write("Prefabs/Hero.json", kHeroTemplate);
    Write("Prefabs/Bad.json", R"({"name": "P", "components": [{"type": "Marker", "fields": {"target": {"ref": "Missing"}}}]})");
    // Messages carry the full file path, which depends on the temporary folder, so the expected
    // texts are put together at run time.
    const std::string level = (root / "Levels/Broken.json").string();
    const std::string bad = (root / "Prefabs/Bad.json").string();
    // An error inside a nested template names that template's file and its own object 'P', not the
    // level. A mistake in an override names the level and the override's index, because the
    // level's author wrote it. An unnamed root is shown as '<root>', and a child whose name is
    // unusable as 'GameObject'.
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {R"({"name": "L", "children": [{"name": "C", "children": [{"name": "D", "components": [
            {"type": "Marker", "fields": {"stops": [{"at": 1}, {"at": "x"}]}}]}]}]})",
         level + ": object 'C/D': component Marker: field 'stops[1]': field 'at': expected a number, got string"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"stops": [3]}}]})",
         level + ": object 'L': component Marker: field 'stops[0]': expected an object, got number"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"stops": [{"at": 1, "when": 2}]}}]})",
         level + ": object 'L': component Marker: field 'stops[0]': unknown field 'when'"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"stops": [{"where": {"ref": "Nowhere"}}]}}]})",
         level + ": object 'L': component Marker: field 'stops[0]': field 'where': no object at path 'Nowhere'"},
        {R"({"name": "L", "components": [{"type": "Marker", "fields": {"points": [null, {"ref": 4}]}}]})",
         level + ": object 'L': component Marker: field 'points': expected null or {\"ref\": \"path/of/object\"} (a "
                 "Transform), got object"},
        {R"({"name": "L", "children": [{"name": "Q", "template": "Prefabs/Bad"}]})",
         bad + ": object 'P': component Marker: field 'target': no object at path 'Missing'"},
        {R"({"name": "L", "children": [{"template": "Prefabs/Hero", "name": "H",
            "overrides": [{"path": "Spot", "transform": {"scal": [1, 1, 1]}}]}]})",
         level + ": object 'H': overrides[0]: transform: unknown key 'scal'"},
        {R"({"name": "L", "children": [{"template": "Prefabs/Hero", "name": "H",
            "overrides": [{"path": "Spot", "components": [{"type": "Marker", "fields": {"speed": true}}]}]}]})",
         level + ": object 'H': overrides[0]: component Marker: field 'speed': expected a number, got boolean"},
        {R"({"name": "L", "components": [5]})", level + ": object 'L': components[0]: expected an object, got number"},
        {R"({"children": [{"name": "A", "children": [{"name": 5}]}]})",
         level + ": object 'A/GameObject': field 'name': expected a text, got number"},
        {R"({"components": [{"type": "Nope"}]})", level + ": object '<root>': component Nope: unknown component type 'Nope'"},
    };
    for (const Case& c : cases) {
        Write("Levels/Broken.json", c.text);
        Resources::ClearCache();
        LogCapture log;
        EXPECT_EQ(Instantiate("Levels/Broken"), nullptr) << c.text;
        // Exactly one line is allowed, so a failure reported again by an outer level would be
        // caught. ASSERT also leaves the test before the next line could index an empty list.
        ASSERT_EQ(log.Lines().size(), 1u) << c.text << ::testing::PrintToString(log.Lines());
        EXPECT_EQ(log.Lines()[0], "Instantiate failed: " + c.message) << c.text;
    }
}

TEST_F(SceneTests, SingleModeLoadReplacesEverythingButSurvivorsAndEndsTheirRoutines) {
    // Session refers to its own child, so the reference can be followed after loading; Scenery is
    // there to be removed.
    Write("Scenes/First.json", R"({"name": "First", "objects": [
        {"name": "Session", "components": [{"type": "Marker", "fields": {"value": 1, "target": {"ref": "Session/Child"}}}],
         "children": [{"name": "Child"}]},
        {"name": "Scenery"}]})");
    Write("Scenes/Level.json", R"({"name": "Level", "objects": [{"name": "Course"}]})");
    World& w = world.World();
    w.SetBuildList({"Scenes/First", "Scenes/Level"});
    ASSERT_TRUE(w.LoadScene(0));
    GameObject* session = GameObject::Find("Session");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->GetComponent<Marker>()->target->Name(), "Child");
    // Marks Session to outlast the next load; Scenery and Initializer are left unmarked.
    DontDestroyOnLoad(*session);

    // Made by code and not by a scene file, yet the load must remove it too, along with the
    // routine it hosts.
    auto& host = GameObject::Create("Initializer").AddComponent<Marker>();
    int ticks = 0;
    host.StartRoutine(Forever(&ticks));
    // Tests false once its object is destroyed, so it can be checked after the load where a raw
    // pointer would dangle.
    Ref<GameObject> scenery(GameObject::Find("Scenery"));

    std::vector<std::string> loaded;
    // The lambda captures id by reference, and id gets its value when this call returns. That
    // works because the listener first runs later, during Step.
    int id = w.AddSceneLoadedListener([&](Scene& s) {
        loaded.push_back(s.Name());
        w.RemoveSceneLoadedListener(id); // removing itself while being called is allowed
    });
    w.LoadSceneAsync(1);
    world.Step();
    EXPECT_EQ(loaded, (std::vector<std::string>{"Level"}));
    EXPECT_FALSE(scenery);
    EXPECT_TRUE(GameObject::Find("Session"));
    EXPECT_TRUE(GameObject::Find("Course"));
    EXPECT_EQ(GameObject::Find("Initializer"), nullptr);
    // Whether the routine still ticked in the loading frame is left open; what matters is that
    // three more frames add nothing.
    int ticksAtLoad = ticks;
    world.Step(3);
    EXPECT_EQ(ticks, ticksAtLoad);
    EXPECT_EQ(w.ActiveScene().BuildIndex(), 1);

    // A second load notifies nobody now that the listener left.
    w.LoadSceneAsync(1);
    world.Step();
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(SceneTests, ABrokenSceneLeavesTheRunningSceneAsItWas) {
    Write("Scenes/Good.json", R"({"name": "Good", "objects": [{"name": "Keep"}]})");
    Write("Scenes/Bad.json", R"({"name": "Bad", "objects": [{"name": "X", "components": [{"type": "Unknown"}]}]})");
    World& w = world.World();
    // Indexes 0 to 2 are valid. Bad has an unknown component, Absent has no file, and the 7 used
    // below lies beyond the list, so three kinds of failure are covered.
    w.SetBuildList({"Scenes/Good", "Scenes/Bad", "Scenes/Absent"});
    ASSERT_TRUE(w.LoadScene(0));
    LogCapture log;
    // The three requests are made before any step, and the log must show a message for each, so
    // one failure may not swallow the next.
    w.LoadSceneAsync(1);
    w.LoadSceneAsync(2);
    w.LoadSceneAsync(7);
    world.Step(2);
    // Keep can survive only if the running scene is not torn down before the new one has proved
    // loadable.
    EXPECT_TRUE(GameObject::Find("Keep"));
    EXPECT_EQ(GameObject::Find("X"), nullptr);
    EXPECT_TRUE(log.Contains("Bad.json: object 'X': component Unknown: unknown component type"))
        << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(log.Contains("Scenes/Absent"));
    EXPECT_TRUE(log.Contains("build index 7"));
}

TEST_F(SceneTests, ResourcePathsStayInsideTheAssetsFolder) {
    Write("config.json", "{}");
    std::string error;
    // Paths are given without an extension: "config" finds config.json, and "leak" below stands
    // for leak.txt.
    EXPECT_TRUE(Resources::LoadText("config", &error).has_value());
    // Covers climbing out directly, absolute and home paths, and a path that starts in a
    // real-looking folder before climbing out.
    for (const char* bad : {"../etc/passwd", "/etc/passwd", "~/x", "Levels/../../x", ""}) {
        EXPECT_FALSE(Resources::LoadText(bad, &error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // Links: a folder or a file that leads out is refused, one that stays inside is read.
    std::filesystem::create_symlink("/etc", root / "escape");
    std::filesystem::create_symlink("/etc/hostname", root / "leak.txt");
    // The link's target is an absolute path, but it lies under the root, so what counts is where a
    // link ends and not that it is a link.
    std::filesystem::create_symlink(root / "config.json", root / "alias.json");
    for (const char* outside : {"escape/hostname", "leak"}) {
        EXPECT_FALSE(Resources::LoadText(outside, &error).has_value()) << outside;
        // The word is checked so that a plain "not found" does not pass for a refusal.
        EXPECT_NE(error.find("outside"), std::string::npos) << error;
    }
    EXPECT_EQ(Resources::LoadText("alias", &error), std::optional<std::string>("{}")) << error;
}

} // namespace
