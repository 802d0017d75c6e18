/*
 * Checks when the world calls a component's hooks, and what becomes of objects that are switched
 * off or destroyed. A Recorder appends its hook calls to one shared list; the tests step a
 * headless world and then compare the list, the counters or the references. The list is global, so
 * the fixture empties it before each test, and tests clear it between frames to look at one
 * stretch alone. Destruction lands at the end of a frame, so a check on it needs a step first.
 */
#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Entries read "tag.Hook" and stand in call order across all recorders.
std::vector<std::string> calls;

class Recorder : public Component {
    ENGINE_COMPONENT(Recorder)
public:
    // Read at the moment of each call. Awake and OnEnable run inside AddComponent, before the
    // caller can change the tag, so there they appear under this default.
    std::string tag = "r";
    bool throwInUpdate = false;
    int updates = 0;
    int fixedSteps = 0;

protected:
    void Awake() override { calls.push_back(tag + ".Awake"); }
    void OnEnable() override { calls.push_back(tag + ".OnEnable"); }
    void Start() override { calls.push_back(tag + ".Start"); }
    // Counted and not listed: a frame of 1/60 s may hold one step of 0.02 s or none, which would
    // make the expected lists vary from frame to frame.
    void FixedUpdate() override { ++fixedSteps; }
    void Update() override {
        // Counted before the throw, so that a failing update still shows as having run.
        ++updates;
        if (throwInUpdate) throw std::runtime_error("boom");
        calls.push_back(tag + ".Update");
    }
    void LateUpdate() override { calls.push_back(tag + ".LateUpdate"); }
    void OnDisable() override { calls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(tag + ".OnDestroy"); }
};

// Adds a Recorder to a new object during its own first Update.
class Spawner : public Component {
    ENGINE_COMPONENT(Spawner)
public:
    Ref<Recorder> spawned;

protected:
    void Update() override {
        // Later updates make no second recorder while the first one lives.
        if (spawned) return;
        auto& r = GameObject::Create("spawned").AddComponent<Recorder>();
        r.tag = "s";
        spawned = r;
    }
};

class LifecycleTests : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    testing_support::HeadlessWorld world;
};

TEST_F(LifecycleTests, HooksRunInFrameOrder) {
    auto& r = GameObject::Create("a").AddComponent<Recorder>();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    calls.clear();
    world.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate"}));
    calls.clear();
    world.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.Update", "r.LateUpdate"}));
    calls.clear();
    // The recorder still gets the whole of the next frame; OnDisable and OnDestroy follow after
    // its LateUpdate.
    Destroy(r.GetGameObject());
    world.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTests, ActiveAndEnabledFlagsGateHooks) {
    auto& parent = GameObject::Create("parent");
    auto& child = GameObject::Create("child");
    child.GetTransform().SetParent(&parent.GetTransform());
    auto& r = child.AddComponent<Recorder>();
    world.Step();
    calls.clear();

    parent.SetActive(false); // the child is now inactive in the hierarchy
    EXPECT_FALSE(child.ActiveInHierarchy());
    EXPECT_TRUE(child.ActiveSelf());
    world.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.OnDisable"}));
    calls.clear();

    parent.SetActive(true);
    // Both switches are made between frames and each one brings its hook, but the component is
    // disabled by the time the frame runs, so no Update is listed.
    r.SetEnabled(false);
    world.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.OnEnable", "r.OnDisable"}));
    calls.clear();

    r.SetEnabled(true);
    world.Step();
    // Start ran long ago: it never runs twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"r.OnEnable", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTests, ComponentCreatedDuringUpdateStartsBeforeItsFirstUpdate) {
    auto& spawner = GameObject::Create("spawner").AddComponent<Spawner>();
    world.Step(); // spawner's Update creates the recorder
    ASSERT_TRUE(spawner.spawned);
    // A component added during the update pass is not visited in that frame. Its Start, Update and
    // LateUpdate all wait for the next one.
    EXPECT_EQ(spawner.spawned->updates, 0);
    // Awake ran inside AddComponent, before the spawner renamed the tag.
    EXPECT_EQ(calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    calls.clear();
    world.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"s.Start", "s.Update", "s.LateUpdate"}));
}

TEST_F(LifecycleTests, AFailingHookIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    auto& bad = GameObject::Create("bad").AddComponent<Recorder>();
    bad.tag = "bad";
    bad.throwInUpdate = true;
    auto& good = GameObject::Create("good").AddComponent<Recorder>();
    good.tag = "good";
    world.Step(3);
    EXPECT_EQ(good.updates, 3);
    // The exception does not disable the component: it is called, and logged, again in each of the
    // three frames.
    EXPECT_EQ(bad.updates, 3);
    EXPECT_EQ(log.Count("Exception in Update of Recorder on 'bad': boom"), 3);
}

TEST_F(LifecycleTests, DestroyedObjectsReadAsNoneFromTheEndOfTheFrame) {
    auto& object = GameObject::Create("doomed");
    auto& r = object.AddComponent<Recorder>();
    Ref<GameObject> objectRef(object);
    Ref<Recorder> componentRef(r);
    Ref<Transform> transformRef(object.GetTransform());
    Destroy(object);
    EXPECT_TRUE(objectRef); // still there until the frame ends
    world.Step();
    EXPECT_FALSE(objectRef);
    EXPECT_FALSE(componentRef);
    EXPECT_FALSE(transformRef);
    // An empty reference tests false and throws when used, so a stale access shows as an error and
    // does not reach a destroyed object.
    EXPECT_THROW(componentRef->updates++, MissingReferenceError);
}

TEST_F(LifecycleTests, DelayedDestructionCountsGameTime) {
    Ref<GameObject> object(GameObject::Create("later"));
    Destroy(*object, 0.5f);
    world.Step(29); // 0.483 s
    EXPECT_TRUE(object);
    // 31 frames make 0.517 s, past the 0.5 s asked for.
    world.Step(2);
    EXPECT_FALSE(object);

    Ref<GameObject> frozen(GameObject::Create("frozen"));
    Destroy(*frozen, 0.1f);
    // At scale 0 game time stands still, so the 60 frames bring the end of the 0.1 s no nearer.
    Time::SetTimeScale(0.0f);
    world.Step(60);
    EXPECT_TRUE(frozen);
    Time::SetTimeScale(1.0f);
    // Seven frames at normal speed are 0.117 s, enough without any help from the frozen ones.
    world.Step(7);
    EXPECT_FALSE(frozen);
}

TEST_F(LifecycleTests, DestroyingAComponentKeepsItsObject) {
    auto& object = GameObject::Create("keeper");
    auto& r = object.AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    Destroy(r);
    world.Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(object.GetComponent<Recorder>(), nullptr);
    EXPECT_TRUE(object.IsAlive());
}

// Destroys in rounds, each after the list of the frame has been compacted by the one before:
// every survivor keeps getting exactly one update a frame and no destroyed one gets any.
TEST_F(LifecycleTests, SurvivorsKeepUpdatingAcrossRoundsOfDestruction) {
    std::vector<Ref<Recorder>> recorders;
    // What the world holds before the recorders, taken off below so that perObject covers only
    // what the loop adds.
    const std::size_t empty = world.World().ComponentCount();
    for (int i = 0; i < 12; ++i) {
        auto& object = GameObject::Create("r" + std::to_string(i));
        recorders.emplace_back(object.AddComponent<Recorder>());
        // Nothing refers to this one, so it shows only in the component count: it must survive
        // when the first recorder is destroyed alone.
        object.AddComponent<Recorder>(); // a second one on the same object
    }
    world.Step();
    // Measured, so that the test need not know which components an object has besides its two
    // recorders.
    const std::size_t perObject = (world.World().ComponentCount() - empty) / recorders.size();
    std::size_t expectedCount = world.World().ComponentCount();
    // Whole objects and single components, from the front, the middle and the end of the list.
    const std::vector<std::vector<int>> rounds = {{0, 5}, {11, 3}, {6}, {1, 2, 4}};
    std::vector<bool> destroyed(recorders.size(), false);
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        for (int i : rounds[round]) {
            // Even rounds destroy whole objects (0, 5 and 6), odd rounds only the referenced
            // recorder (11, 3, 1, 2 and 4), so the count falls by 3 * perObject + 5 in all.
            if (round % 2 == 0) {
                Destroy(recorders[i]->GetGameObject());
                expectedCount -= perObject;
            } else {
                Destroy(*recorders[i]);
                expectedCount -= 1;
            }
            destroyed[i] = true;
        }
        world.Step(); // the destruction lands at the end of this frame
        EXPECT_EQ(world.World().ComponentCount(), expectedCount) << "after round " << round;
        std::vector<int> before;
        // The -1 only keeps the indices in line; entries of destroyed recorders are not compared.
        for (auto& r : recorders) before.push_back(r ? r->updates : -1);
        // The first full frame on the shortened list: a survivor skipped or visited twice would
        // differ from its earlier count by something other than one.
        world.Step();
        for (std::size_t i = 0; i < recorders.size(); ++i) {
            SCOPED_TRACE("recorder " + std::to_string(i) + " after round " + std::to_string(round));
            EXPECT_EQ(static_cast<bool>(recorders[i]), !destroyed[i]);
            if (!destroyed[i]) EXPECT_EQ(recorders[i]->updates, before[i] + 1);
        }
    }
}

TEST_F(LifecycleTests, FixedStepsFollowTheAccumulatorAndTheCap) {
    auto& r = GameObject::Create("physics").AddComponent<Recorder>();
    world.Step(60); // one second of 1/60 frames: fifty steps of 0.02
    EXPECT_EQ(r.fixedSteps, 50);
    int before = r.fixedSteps;
    world.World().Step(1.0); // a long frame counts only 1/3 s
    // 1/3 s holds 16 whole steps of 0.02 s, or 0.32 s; the 0.013 s left over is too short for
    // another.
    EXPECT_EQ(r.fixedSteps - before, 16);
    EXPECT_NEAR(world.World().DeltaTime(), 1.0f / 3.0f, 1e-6);
    before = r.fixedSteps;
    Time::SetTimeScale(0.0f);
    world.Step(30);
    EXPECT_EQ(r.fixedSteps, before);
}

TEST_F(LifecycleTests, ChildrenLookupIsDepthFirstParentsFirst) {
    auto& root = GameObject::Create("root");
    auto& a = GameObject::Create("a");
    auto& a1 = GameObject::Create("a1");
    auto& b = GameObject::Create("b");
    a.GetTransform().SetParent(&root.GetTransform());
    a1.GetTransform().SetParent(&a.GetTransform());
    b.GetTransform().SetParent(&root.GetTransform());
    // Added in the order b, a1, a, root, so a result in order of creation would not match the
    // order of the hierarchy.
    for (GameObject* o : {&b, &a1, &a, &root}) o->AddComponent<Recorder>().tag = o->Name();
    a.SetActive(false);

    auto names = [](const std::vector<Recorder*>& found) {
        std::vector<std::string> out;
        for (auto* r : found) out.push_back(r->tag);
        return out;
    };
    EXPECT_EQ(names(root.GetComponentsInChildren<Recorder>(true)), (std::vector<std::string>{"root", "a", "a1", "b"}));
    // With false, inactive objects are left out: a is switched off itself, and a1 is inactive
    // through its parent.
    EXPECT_EQ(names(root.GetComponentsInChildren<Recorder>(false)), (std::vector<std::string>{"root", "b"}));
    // The search begins with the object it is called on. Here a and the child below it are both
    // inactive, so nothing is found; with true, a's own recorder comes before a1's.
    EXPECT_EQ(a.GetComponentInChildren<Recorder>(false), nullptr);
    EXPECT_EQ(a.GetComponentInChildren<Recorder>(true)->tag, "a");
}

} // namespace
