#include "foundation/Initializer.h"

#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/RoutineScheduler.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/resources/Resources.h"
#include "support/HeadlessWorld.h"
#include "support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using handoff::Initializer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using AsyncInvoking = Initializer::AsyncInvoking;

// Makes scheduling calls from inside its frame hook, the way game code does, and notes when
// the frame's late hooks have run, so a callback can tell the timed pass of a frame (before
// the late hooks) from its end (after them).
class Caller : public engine::Component {
    ENGINE_COMPONENT(Caller)
public:
    std::function<void()> onUpdate;
    bool inCall = false;
    int lateHooksDoneInFrame = 0;

protected:
    void Update() override {
        if (!onUpdate) return;
        inCall = true;
        onUpdate();
        inCall = false;
    }
    void LateUpdate() override { lateHooksDoneInFrame = engine::Time::FrameCount(); }
};

// A headless world with a caller and a journal of what ran when.
class Scenario {
public:
    // An action that notes "name@frame:phase": phase "call" inside the caller's scheduling
    // call, "end" at the end of the frame, "mid" in the frame's timed routines.
    Initializer::Action Mark(std::string name) {
        return [this, name] { journal.push_back(name + "@" + Moment()); };
    }
    // A condition that notes each evaluation as "c@frame:phase" and is true from the n-th on.
    Initializer::Predicate TrueFromEvaluation(int n) {
        return [this, n, count = 0]() mutable {
            journal.push_back("c@" + Moment());
            return ++count >= n;
        };
    }
    std::string Moment() const {
        const int frame = engine::Time::FrameCount();
        const char* phase = caller.inCall ? "call" : caller.lateHooksDoneInFrame == frame ? "end" : "mid";
        return std::to_string(frame) + ":" + phase;
    }
    std::vector<engine::GameObject*> HostObjects() {
        std::vector<engine::GameObject*> hosts;
        world.World().ForEachObject(true, [&](engine::GameObject& o) {
            if (o.Name() == "Initializer") hosts.push_back(&o);
        });
        return hosts;
    }

    testing_support::HeadlessWorld world;
    Caller& caller = engine::GameObject::Create("Caller").AddComponent<Caller>();
    std::vector<std::string> journal;
};

class InitializerTests : public ::testing::Test, public Scenario {};

TEST(InitializerTimingTests, EachOperationRunsItsCallbackAtItsMoment) {
    // Every call is made during the updates of frame 3; at 1/60 s a frame, 0.51 s spans 31
    // frames, so a wait of 0.51 s that starts in frame 3 is over in frame 34. The handle, if
    // any, is interrupted during the updates of frame `interruptAt`.
    using Schedule = std::function<std::optional<AsyncInvoking>(Scenario&)>;
    struct Case {
        const char* what;
        Schedule schedule;
        float timeScale;
        int interruptAt;
        std::vector<std::string> expected;
    };
    constexpr int kNever = 0;
    // What each row schedules: actions note "a", repeats "r", conditions "c" per test and
    // "cb" for their callback.
    const auto afterFrames = [](int n) -> Schedule {
        return [n](Scenario& t) {
            Initializer::InvokeAfterFrames(t.Mark("a"), n);
            return std::nullopt;
        };
    };
    const auto afterTime = [](float seconds) -> Schedule {
        return [seconds](Scenario& t) { return Initializer::InvokeAfterTime(t.Mark("a"), seconds); };
    };
    const auto afterRealTime = [](float seconds) -> Schedule {
        return [seconds](Scenario& t) { return Initializer::InvokeAfterRealTime(t.Mark("a"), seconds); };
    };
    // A condition tested at frame ends, true from its n-th test on.
    const auto untilTrueAtFrameEnds = [](int n) -> Schedule {
        return [n](Scenario& t) {
            Initializer::WaitForCondition(t.TrueFromEvaluation(n), t.Mark("cb"));
            return std::nullopt;
        };
    };
    const auto untilTrueEvery = [](int n, float delay) -> Schedule {
        return [n, delay](Scenario& t) {
            return Initializer::WaitForCondition(t.TrueFromEvaluation(n), t.Mark("cb"), delay);
        };
    };
    const Schedule repeatAtFrameEnds = [](Scenario& t) { return Initializer::Repeat(t.Mark("r")); };
    const auto repeatEvery = [](float delay, bool withStartDelay) -> Schedule {
        return [delay, withStartDelay](Scenario& t) {
            return Initializer::Repeat(t.Mark("r"), delay, withStartDelay);
        };
    };
    const Case cases[] = {
        {"no frames: inside the call", afterFrames(0), 1, kNever, {"a@3:call"}},
        {"a negative count: inside the call", afterFrames(-4), 1, kNever, {"a@3:call"}},
        {"1 frame: the end of the current frame", afterFrames(1), 1, kNever, {"a@3:end"}},
        {"2 frames: the end of the next frame", afterFrames(2), 1, kNever, {"a@4:end"}},
        {"frames count at time scale 0", afterFrames(3), 0, kNever, {"a@5:end"}},
        {"game time", afterTime(0.51f), 1, kNever, {"a@34:mid"}},
        {"game time stands still at time scale 0", afterTime(0.51f), 0, kNever, {}},
        {"game time interrupted before it is over", afterTime(0.51f), 1, 20, {}},
        {"interrupting after the action ran changes nothing", afterTime(0.51f), 1, 40, {"a@34:mid"}},
        {"real time", afterRealTime(0.51f), 1, kNever, {"a@34:mid"}},
        {"real time goes on at time scale 0", afterRealTime(0.51f), 0, kNever, {"a@34:mid"}},
        {"frame-end condition already true: inside the call",
         untilTrueAtFrameEnds(1),
         1,
         kNever,
         {"c@3:call", "cb@3:call"}},
        {"frame-end condition: twice in the frame of the call, then once per frame end",
         untilTrueAtFrameEnds(3),
         0,
         kNever,
         {"c@3:call", "c@3:end", "c@4:end", "cb@4:end"}},
        {"timed condition already true: inside the call, the handle's routine has ended",
         untilTrueEvery(1, 0.51f),
         1,
         10,
         {"c@3:call", "cb@3:call"}},
        {"timed condition: tested again after each delay",
         untilTrueEvery(3, 0.51f),
         1,
         kNever,
         {"c@3:call", "c@34:mid", "c@65:mid", "cb@65:mid"}},
        {"timed condition stands still at time scale 0", untilTrueEvery(2, 0.51f), 0, kNever, {"c@3:call"}},
        {"timed condition interrupted", untilTrueEvery(3, 0.51f), 1, 40, {"c@3:call", "c@34:mid"}},
        {"timed condition with no delay: tested once per frame",
         untilTrueEvery(3, 0),
         1,
         kNever,
         {"c@3:call", "c@4:mid", "c@5:mid", "cb@5:mid"}},
        {"repeat at frame ends, from the end of the current frame",
         repeatAtFrameEnds,
         0,
         6,
         {"r@3:end", "r@4:end", "r@5:end"}},
        {"timed repeat without start delay: inside the call, then every delay",
         repeatEvery(0.51f, false),
         1,
         70,
         {"r@3:call", "r@34:mid", "r@65:mid"}},
        {"timed repeat with start delay: first after one delay",
         repeatEvery(0.51f, true),
         1,
         70,
         {"r@34:mid", "r@65:mid"}},
        {"timed repeat at time scale 0: only the call's own run",
         repeatEvery(0.51f, false),
         0,
         kNever,
         {"r@3:call"}},
        {"timed repeat with no delay: once per frame",
         repeatEvery(0, false),
         1,
         6,
         {"r@3:call", "r@4:mid", "r@5:mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        std::optional<AsyncInvoking> handle;
        s.caller.onUpdate = [&] {
            const int frame = engine::Time::FrameCount();
            if (frame == 3) handle = c.schedule(s);
            if (frame == c.interruptAt) {
                ASSERT_TRUE(handle.has_value());
                handle->Interrupt();
            }
        };
        engine::Time::SetTimeScale(c.timeScale);
        s.world.Step(70);
        EXPECT_THAT(s.journal, ElementsAreArray(c.expected));
    }
}

TEST_F(InitializerTests, TimedWaitsStoppedByTimeScaleZeroGoOnWhereTheyStood) {
    Initializer::InvokeAfterTime(Mark("a"), 0.51f); // made between frames: counts from frame 0's clock
    engine::Time::SetTimeScale(0.0f);
    world.Step(100);
    EXPECT_TRUE(journal.empty());
    engine::Time::SetTimeScale(1.0f);
    world.Step(30);
    EXPECT_TRUE(journal.empty());
    world.Step(1);
    EXPECT_THAT(journal, ElementsAre("a@131:mid"));
}

TEST_F(InitializerTests, TheHostIsMadeOnDemandAsAnObjectOfTheCurrentSceneAndThenReused) {
    EXPECT_FALSE(Initializer::Instance());
    EXPECT_TRUE(HostObjects().empty());

    Initializer::InvokeAfterFrames(Mark("a"), 2);
    const std::vector<engine::GameObject*> hosts = HostObjects();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0]->GetScene(), &world.World().ActiveScene());
    EXPECT_EQ(Initializer::Instance().Get(), hosts[0]->GetComponent<Initializer>());

    Initializer::Repeat(Mark("r"), 0.1f, false).Interrupt(); // runs once inside the call
    Initializer::WaitForCondition([] { return false; }, {});
    EXPECT_EQ(HostObjects(), hosts);
    world.Step(30);
    EXPECT_THAT(journal, ElementsAre(::testing::StartsWith("r@0:"), "a@2:end"));
    EXPECT_EQ(world.World().Routines().Count(), 1u); // only the condition is still waiting
    EXPECT_EQ(HostObjects(), hosts);
}

TEST_F(InitializerTests, DestroyingTheHostEndsItsRoutinesAndTheNextCallMakesANewHost) {
    Initializer::InvokeAfterTime(Mark("a"), 0.51f);
    const engine::Ref<Initializer> first = Initializer::Instance();
    ASSERT_TRUE(first);
    engine::Destroy(first->GetGameObject());
    world.Step(); // destruction happens at the end of the frame
    EXPECT_FALSE(Initializer::Instance());

    Initializer::InvokeAfterFrames(Mark("b"), 1);
    world.Step(60);
    EXPECT_THAT(journal, ElementsAre("b@2:end"));
    ASSERT_TRUE(Initializer::Instance());
    EXPECT_NE(Initializer::Instance(), first);
    EXPECT_EQ(HostObjects().size(), 1u);
}

TEST_F(InitializerTests, ASingleModeSceneLoadEndsEveryPendingCallAndTheNextCallWorksInTheNewScene) {
    handoff::testing::TempDirectory assets;
    const std::filesystem::path previousRoot = engine::Resources::Root();
    engine::Resources::SetRoot(assets.Path());
    std::filesystem::create_directories(assets.Path() / "Scenes");
    std::ofstream(assets.Path() / "Scenes/First.json")
        << R"({"name": "First", "objects": [{"name": "Scenery"}]})";
    std::ofstream(assets.Path() / "Scenes/Level.json")
        << R"({"name": "Level", "objects": [{"name": "Course"}]})";
    engine::World& w = world.World();
    w.SetBuildList({"Scenes/First", "Scenes/Level"});
    engine::DontDestroyOnLoad(caller.GetGameObject()); // the journal reads its phase marks
    ASSERT_TRUE(w.LoadScene(0));

    Initializer::InvokeAfterTime(Mark("time"), 0.51f);
    Initializer::InvokeAfterRealTime(Mark("real"), 0.51f);
    Initializer::InvokeAfterFrames(Mark("frames"), 3);
    Initializer::WaitForCondition(TrueFromEvaluation(1000), Mark("cond"));
    Initializer::WaitForCondition(TrueFromEvaluation(1000), Mark("cond"), 0.1f);
    const AsyncInvoking repeat = Initializer::Repeat(Mark("r"));
    ASSERT_EQ(HostObjects().size(), 1u);
    EXPECT_EQ(HostObjects()[0]->GetScene()->Name(), "First");

    w.LoadSceneAsync(1);
    world.Step(); // frame 1: the load is applied at its end, after its end-of-frame routines
    journal.clear();
    world.Step(60);
    EXPECT_THAT(journal, ::testing::IsEmpty());
    EXPECT_FALSE(Initializer::Instance());
    EXPECT_TRUE(HostObjects().empty());
    EXPECT_EQ(w.Routines().Count(), 0u);
    repeat.Interrupt(); // its host is gone: nothing to stop, and nothing breaks

    Initializer::InvokeAfterFrames(Mark("after load"), 1);
    world.Step();
    EXPECT_THAT(journal, ElementsAre("after load@62:end"));
    ASSERT_EQ(HostObjects().size(), 1u);
    EXPECT_EQ(HostObjects()[0]->GetScene()->Name(), "Level");
    engine::Resources::SetRoot(previousRoot);
}

TEST_F(InitializerTests, InterruptStopsOnlyItsOwnRoutineAndIsHarmlessTwiceOrFromInsideTheCallback) {
    AsyncInvoking self;
    int selfRuns = 0;
    self = Initializer::Repeat([&] {
        ++selfRuns;
        if (selfRuns == 2) self.Interrupt();
    });
    const AsyncInvoking other = Initializer::Repeat(Mark("other"));
    const AsyncInvoking once = Initializer::InvokeAfterTime(Mark("once"), 0.51f);
    world.Step(3);
    other.Interrupt();
    other.Interrupt();
    world.Step(40);
    once.Interrupt(); // after it ran
    once.Interrupt();
    world.Step(5);
    EXPECT_EQ(selfRuns, 2);
    EXPECT_THAT(journal, ElementsAre("other@1:end", "other@2:end", "other@3:end", "once@31:mid"));
    AsyncInvoking().Interrupt(); // an empty handle stops nothing
}

TEST_F(InitializerTests, AFailingCallbackOrConditionEndsOnlyItsRoutineAndIsLogged) {
    engine::LogCapture log;
    int repeats = 0, evaluations = 0, healthy = 0;
    Initializer::Repeat([&] {
        if (++repeats == 2) throw std::runtime_error("repeat failed");
    });
    Initializer::WaitForCondition(
        [&]() -> bool {
            if (++evaluations == 3) throw std::runtime_error("condition failed");
            return false;
        },
        Mark("never"));
    Initializer::Repeat([&] { ++healthy; });
    // Inside the call: the failure does not reach the caller, it ends the routine and is logged.
    EXPECT_NO_THROW(Initializer::InvokeAfterFrames([] { throw std::runtime_error("at once"); }, 0));
    world.Step(10);
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(evaluations, 3);
    EXPECT_EQ(healthy, 10);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(log.Count("Exception in a routine on 'Initializer': repeat failed"), 1);
    EXPECT_EQ(log.Count("Exception in a routine on 'Initializer': condition failed"), 1);
    EXPECT_EQ(log.Count("Exception in a routine on 'Initializer': at once"), 1);
}

TEST_F(InitializerTests, EmptyCallbacksWaitAsUsualAndCallNothing) {
    // Each one-shot stays pending for its wait and then ends quietly; the repeats keep running.
    engine::LogCapture log;
    Initializer::InvokeAfterTime({}, 0.51f);
    Initializer::InvokeAfterRealTime({}, 0.51f);
    Initializer::InvokeAfterFrames({}, 20);
    Initializer::InvokeAfterFrames({}, 0); // ends inside the call
    Initializer::WaitForCondition(TrueFromEvaluation(10), {});
    Initializer::WaitForCondition(TrueFromEvaluation(2), {}, 0.51f);
    Initializer::Repeat({});
    Initializer::Repeat({}, 0.1f, false);
    Initializer::Repeat({}, 0.1f, true);
    engine::RoutineScheduler& routines = world.World().Routines();
    world.Step(8);
    EXPECT_EQ(routines.Count(), 8u);
    world.Step(1); // the frame-end condition is true at its 10th test, at the end of frame 9
    EXPECT_EQ(routines.Count(), 7u);
    world.Step(11); // 20 frame ends
    EXPECT_EQ(routines.Count(), 6u);
    world.Step(11); // 0.51 s: the timed ones are over
    EXPECT_EQ(routines.Count(), 3u);
    world.Step(60);
    EXPECT_EQ(routines.Count(), 3u);
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
}

TEST_F(InitializerTests, AnEmptyConditionCountsAsAFailingOne) {
    engine::LogCapture log;
    Initializer::WaitForCondition({}, Mark("cb"));
    Initializer::WaitForCondition({}, Mark("cb"), 0.1f);
    world.Step(30);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(world.World().Routines().Count(), 0u);
    EXPECT_EQ(log.Lines().size(), 2u) << ::testing::PrintToString(log.Lines());
}

} // namespace
