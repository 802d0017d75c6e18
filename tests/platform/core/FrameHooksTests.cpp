// The frame loop visits a component only for the hooks its type overrides; a hook that the
// detection misses would never run, so each way of overriding is checked here, and run.
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>


using namespace engine;

namespace {

// How often each frame hook ran. The test owns these and hands each component a pointer, so they
// can be read after the steps.
struct Counts {
    int fixed = 0, update = 0, late = 0;
};

// Overrides a hook that is not called per frame, which must not be reported as a frame hook.
class NoFrameHooks : public Component {
    ENGINE_COMPONENT(NoFrameHooks)
public:
    Counts* counts = nullptr;

protected:
    void Awake() override {}
};

class UpdateOnly : public Component {
    ENGINE_COMPONENT(UpdateOnly)
public:
    // Has to be set before the first step, since the hook writes through it without a check.
    Counts* counts = nullptr;

protected:
    void Update() override { ++counts->update; }
};

class AllFrameHooks : public Component {
    ENGINE_COMPONENT(AllFrameHooks)
public:
    Counts* counts = nullptr;

protected:
    void FixedUpdate() override { ++counts->fixed; }
    void Update() override { ++counts->update; }
    void LateUpdate() override { ++counts->late; }
};

// A base of several component types that has a hook of its own, the way window bases do.
class StepsInBase : public Component {
public:
    Counts* counts = nullptr;

protected:
    void FixedUpdate() override { ++counts->fixed; }
};

// Declares LateUpdate and inherits FixedUpdate, so a detection that looked only at a type's own
// declarations would miss the fixed step.
class LateOnTopOfBase final : public StepsInBase {
    ENGINE_COMPONENT(LateOnTopOfBase)
protected:
    void LateUpdate() override { ++counts->late; }
};

TEST(FrameHooksTests, EachTypeIsVisitedForTheHooksItOverridesWhereverTheyAreDeclared) {
    testing_support::HeadlessWorld world;
    Counts none, update, all, split;
    auto& a = GameObject::Create("no frame hooks").AddComponent<NoFrameHooks>();
    auto& b = GameObject::Create("update only").AddComponent<UpdateOnly>();
    auto& c = GameObject::Create("all three").AddComponent<AllFrameHooks>();
    auto& d = GameObject::Create("fixed step in a base, late update in the type").AddComponent<LateOnTopOfBase>();
    // Soon enough, because frame hooks first run in the Step below.
    a.counts = &none;
    b.counts = &update;
    c.counts = &all;
    d.counts = &split;
    world.Step(30);
    // The expected counts below come from this component. Were they zero, a hook that never ran
    // would pass as correct.
    ASSERT_GT(all.fixed, 0);
    ASSERT_GT(all.update, 0);
    ASSERT_EQ(all.late, all.update);

    struct Case {
        const char* what;
        unsigned reported;
        unsigned hooks;
        Counts seen;
        Counts expected;
    };
    // The rows copy the counts, so the table has to be built after the step.
    const Case cases[] = {
        {"no frame hooks", a.FrameHooks(), 0u, none, {0, 0, 0}},
        {"update only", b.FrameHooks(), kUpdateHook, update, {0, all.update, 0}},
        {"all three", c.FrameHooks(), kAllFrameHooks, all, all},
        {"fixed step in a base, late update in the type", d.FrameHooks(), kFixedUpdateHook | kLateUpdateHook, split,
         {all.fixed, 0, all.late}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The reported mask and the calls really made are compared separately, as a right mask
        // alone does not show that the loop acts on it.
        EXPECT_EQ(t.reported, t.hooks);
        EXPECT_EQ(t.seen.fixed, t.expected.fixed);
        EXPECT_EQ(t.seen.update, t.expected.update);
        EXPECT_EQ(t.seen.late, t.expected.late);
    }
}

} // namespace
