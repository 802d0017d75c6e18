/*
 * Tests the animator from JSON text to moved nodes: a controller is parsed, given to an Animator
 * on a small Model/Root/Arm tree, and driven frame by frame in a headless world. In a frame the
 * animator picks a state, writes the pose, then runs state hooks and clip events, so hooks and
 * events see the pose of their own frame. Tests read results from node transforms, the shared
 * journal and the EventCounter. Default steps last 1/60 s, so the frame counts below are times.
 * The last tests cover key sampling and the errors for bad controllers.
 */
#include "platform/Log.h"
#include "platform/anim/AnimatableProperties.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Behaviours are named in JSON and made by the engine, so the tests have no pointer to them. They
// report through this shared list and armXAtHook, which SetUp empties before each fixture test.
std::vector<std::string> journal;

// Writes the state hooks into the journal, with the x of the "Arm" node at that moment.
class RecordingBehaviour final : public StateMachineBehaviour {
    ENGINE_STATE_BEHAVIOUR(RecordingBehaviour)
public:
    void OnStateEnter(Animator& animator, const AnimatorState& state) override {
        Record(animator, "enter " + state.name);
    }
    void OnStateExit(Animator& animator, const AnimatorState& state) override {
        Record(animator, "exit " + state.name);
    }

private:
    static void Record(Animator& animator, const std::string& what) {
        journal.push_back(what);
        // Nothing is recorded when the arm is gone, so this list can be shorter than the journal
        // and the two shouldn't be matched by index.
        if (Transform* arm = animator.GetTransform().Find("Root/Arm"))
            armXAtHook.push_back(arm->LocalPosition().x);
    }

public:
    static inline std::vector<float> armXAtHook;
};
// Registration makes the type name known to the parser. An unregistered name is refused, as the
// "Ghost" case further down shows.
ENGINE_REGISTER_STATE_BEHAVIOUR(RecordingBehaviour);

// Counts the animation events it knows.
class EventCounter final : public Component {
    ENGINE_COMPONENT(EventCounter)
public:
    int pings = 0;
    std::vector<float> armXAtPing;
    bool InvokeNamed(std::string_view operation) override {
        // False means that this component doesn't know the name. When no component of the node
        // accepts an event, the animator logs that it has no receiver.
        if (operation != "Ping") return false;
        ++pings;
        if (Transform* arm = GetTransform().Find("Root/Arm")) armXAtPing.push_back(arm->LocalPosition().x);
        return true;
    }
};

// A widget-like component with an animatable "opacity".
class Fader final : public Component, public AnimatableProperties {
    ENGINE_COMPONENT(Fader)
public:
    float opacity = 1.0f;
    // An unknown name gives nullopt here and false in the setter, so a real value of 0 is never
    // confused with a missing property.
    std::optional<float> GetAnimatedFloat(std::string_view name) const override {
        return name == "opacity" ? std::optional<float>(opacity) : std::nullopt;
    }
    bool SetAnimatedFloat(std::string_view name, float value) override {
        if (name != "opacity") return false;
        opacity = value;
        return true;
    }
};

std::shared_ptr<const AnimatorController> Controller(const std::string& text) {
    // The second argument labels the source, and the error texts checked below begin with it.
    return AnimatorController::Parse(nlohmann::json::parse(text), "test.controller.json");
}

// A clip that holds the arm at x = `x`, optionally pinging at `pingAt`.
std::string HoldClip(const std::string& name, float x, float duration = 1.0f, float pingAt = -1.0f) {
    // One key at time 0 gives the same value at every time, so the arm's x tells which state is
    // playing, and during a fade how far it has come. The node is found by its bare name although
    // it sits two levels below the animator.
    std::string clip =
        R"({"name": ")" + name + R"(", "duration": )" + std::to_string(duration) +
        R"(, "tracks": [{"node": "Arm", "property": "position", "keys": [{"time": 0, "value": [)" +
        std::to_string(x) + R"(, 0, 0]}]}])";
    // An event at time 0 is valid, so a negative time stands for no event.
    if (pingAt >= 0.0f)
        clip += R"(, "events": [{"time": )" + std::to_string(pingAt) + R"(, "function": "Ping"}])";
    return clip + "}";
}

class AnimatorTests : public ::testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        RecordingBehaviour::armXAtHook.clear();
        // The Animator sits on the top node together with the counter, and Root is the child that
        // carries root motion. That lets tests tell the animator's own node, its root bone and a
        // deeper node apart.
        model = &GameObject::Create("Model");
        root = &GameObject::Create("Root");
        arm = &GameObject::Create("Arm");
        root->GetTransform().SetParent(&model->GetTransform(), false);
        arm->GetTransform().SetParent(&root->GetTransform(), false);
        counter = &model->AddComponent<EventCounter>();
        animator = &model->AddComponent<Animator>();
    }
    float ArmX() const { return arm->GetTransform().LocalPosition().x; }

    testing_support::HeadlessWorld world;
    GameObject* model = nullptr;
    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    EventCounter* counter = nullptr;
    Animator* animator = nullptr;
};

// Two states A (arm at 0) and B (arm at 2); Go: any -> B, Back: B -> A; both recorded.
std::string TwoStates(float fade, const std::string& extraTransitions = "") {
    // Go starts from any state, B included, so it can also restart B, while Back works from B
    // alone. The same fade length is written into both transitions; 0 switches at once.
    return R"({"clips": [)" + HoldClip("A", 0.0f) + "," + HoldClip("B", 2.0f) + R"(],
        "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Back", "type": "trigger"}],
        "defaultState": "A",
        "states": [{"name": "A", "clip": "A", "behaviours": [{"type": "RecordingBehaviour"}]},
                   {"name": "B", "clip": "B", "behaviours": [{"type": "RecordingBehaviour"}]}],
        "transitions": [{"from": "Any", "to": "B", "trigger": "Go", "duration": )" +
           std::to_string(fade) + R"(},
                        {"from": "B", "to": "A", "trigger": "Back", "duration": )" +
           std::to_string(fade) + "}" + extraTransitions + "]}";
}

TEST_F(AnimatorTests, TriggersChangeStateOnceAndAreConsumed) {
    // With no fade, the old state's exit hook runs before the new state's enter hook within one
    // frame, as the journal at the end shows.
    animator->SetController(Controller(TwoStates(0.0f)));
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "A");
    EXPECT_EQ(ArmX(), 0.0f);

    animator->SetTrigger("Go");
    EXPECT_TRUE(animator->IsTriggerSet("Go"));
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "B");
    EXPECT_EQ(ArmX(), 2.0f);
    // The transition used up the trigger; were it still set, B would start over on the next frame.
    EXPECT_FALSE(animator->IsTriggerSet("Go"));

    // A reset trigger fires nothing; nor do triggers cleared all at once.
    animator->SetTrigger("Back");
    animator->ResetTrigger("Back");
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "B");
    // Either of these would have an effect in B: Back leads to A and Go restarts B. The journal
    // compared at the end would show an extra pair of entries if one had survived.
    animator->SetTrigger("Back");
    animator->SetTrigger("Go");
    animator->ResetAllTriggers();
    world.Step(3);
    EXPECT_EQ(animator->CurrentStateName(), "B");

    // A trigger that leads from any state into the state it is in starts that state over.
    world.Step(30);
    // B has run for over half of its one-second clip by now, so the drop below 0.05 further down
    // can come only from a restart.
    EXPECT_GT(animator->NormalizedTime(), 0.4f);
    animator->SetTrigger("Go");
    world.Step();
    EXPECT_LT(animator->NormalizedTime(), 0.05f);

    {
        LogCapture log;
        // Setting an unknown parameter is logged and otherwise ignored: the state stays B and the
        // journal gets no new entry.
        animator->SetTrigger("Jump");
        EXPECT_TRUE(log.Contains("parameter 'Jump' does not exist"));
    }
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "B");
    EXPECT_EQ(journal, (std::vector<std::string>{"enter A", "exit A", "enter B", "exit B", "enter B"}));
}

TEST_F(AnimatorTests, TransitionsFromAnyStateComeFirstThenExitTimes) {
    // Idle and Any both react to Throw and lead to different states, with the transition from Idle
    // listed first, so the result shows which group is looked at first.
    animator->SetController(Controller(R"({"clips": [)" + HoldClip("Idle", 0) + "," +
                                       HoldClip("Throw", 1, 0.5f) + "," + HoldClip("Other", 3) + "," +
                                       HoldClip("Catch", 4) + R"(],
        "parameters": [{"name": "Throw", "type": "trigger"}, {"name": "Catch", "type": "trigger"}],
        "defaultState": "Idle",
        "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Throw", "clip": "Throw", "loop": false},
                   {"name": "Other", "clip": "Other"}, {"name": "Catch", "clip": "Catch"}],
        "transitions": [{"from": "Idle", "to": "Other", "trigger": "Throw"},
                        {"from": "Any", "to": "Throw", "trigger": "Throw"},
                        {"from": "Throw", "to": "Idle", "exitTime": 1.0},
                        {"from": "Throw", "to": "Catch", "trigger": "Catch", "exitTime": 0.5}]})"));
    world.Step();
    animator->SetTrigger("Throw");
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "Throw"); // not "Other", though listed first
    // The catch trigger waits for its exit time; then it wins over the later plain exit.
    animator->SetTrigger("Catch");
    // An exit time is a share of the clip, not seconds: 0.5 of the half-second Throw clip is 0.25
    // s, or 15 frames. Until then the trigger stays set and has no effect, and it isn't lost. The
    // plain exit to Idle is listed first but is due only at 1.0.
    world.Step(14);
    EXPECT_EQ(animator->CurrentStateName(), "Throw");
    world.Step(2);
    EXPECT_EQ(animator->CurrentStateName(), "Catch");

    animator->SetTrigger("Throw");
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "Throw");
    // A non-looping state holds its last pose until its exit time (1.0: the whole clip).
    world.Step(29);
    EXPECT_EQ(animator->CurrentStateName(), "Throw");
    EXPECT_GE(animator->NormalizedTime(), 0.99f);
    world.Step(2);
    EXPECT_EQ(animator->CurrentStateName(), "Idle");
}

TEST_F(AnimatorTests, CrossFadeBlendsThePoseAndHooksRunAfterIt) {
    animator->SetController(Controller(TwoStates(0.5f)));
    world.Step();
    animator->SetTrigger("Go");
    world.Step();
    ASSERT_TRUE(animator->IsInTransition());
    // The target counts as the current state from the first frame of the fade, while A remains
    // reachable as the fading-out state. The exit hook of A waits for the end of the fade, so only
    // the two enter entries are in the journal.
    EXPECT_EQ(animator->CurrentStateName(), "B");
    ASSERT_NE(animator->FadingOutState(), nullptr);
    EXPECT_EQ(animator->FadingOutState()->name, "A");
    EXPECT_EQ(journal, (std::vector<std::string>{"enter A", "enter B"}));
    // The enter hook saw the pose of its own frame: 1/30 of the way to B's 2.
    EXPECT_NEAR(RecordingBehaviour::armXAtHook.back(), 2.0f / 30.0f, 1e-4f);

    world.Step(14); // 0.25 s into the half-second fade
    // The entering frame counts as the first of 30, so after 14 more the fade is at 15/30, and the
    // arm is halfway between 0 and 2.
    EXPECT_NEAR(ArmX(), 1.0f, 1e-3f);
    // A trigger set during the fade waits for its end.
    animator->SetTrigger("Back");
    // This brings the fade to 29/30, the last frame in which it is still running. The next step
    // completes it, puts the arm exactly at 2 and runs the exit hook of A.
    world.Step(14);
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_TRUE(animator->IsTriggerSet("Back"));
    world.Step();
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_EQ(ArmX(), 2.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter A", "enter B", "exit A"}));
    // The waiting trigger is used one frame after the fade has ended, not in the frame that ends
    // it.
    world.Step();
    EXPECT_FALSE(animator->IsTriggerSet("Back"));
    EXPECT_EQ(animator->CurrentStateName(), "A");
}

TEST_F(AnimatorTests, EventsFireOnceEachTimeTheirTimeIsCrossedAlsoInLongFrames) {
    struct Case {
        const char* what;
        bool loop;
        float duration, eventTime;
        std::vector<double> frames; // frame lengths in seconds
        int expected;
    };
    const double f = 1.0 / 60.0;
    const double longFrame = 1.0 / 3.0; // the longest frame the loop allows
    // The expected counts follow from the total time. In the third row, one frame of 0.333 s over
    // a 0.1 s clip passes the event at 0.05, 0.15 and 0.25, so 3. In the last row, 61 frames pass
    // the start at 0, 0.5 and 1.0 s; the extra frame makes sure that the second wrap is reached.
    const Case cases[] = {
        {"looping, once per pass", true, 1.0f, 0.5f, std::vector<double>(120, f), 2},
        {"not yet reached", true, 1.0f, 0.5f, std::vector<double>(29, f), 0},
        {"a long frame over three passes", true, 0.1f, 0.05f, {longFrame}, 3},
        {"the end of a clip that does not loop", false, 0.5f, 0.5f, {longFrame, longFrame, longFrame}, 1},
        {"time 0 on entering, once", false, 0.5f, 0.0f, std::vector<double>(90, f), 1},
        {"time 0 of a loop, at every wrap", true, 0.5f, 0.0f, std::vector<double>(61, f), 3},
    };
    for (const Case& c : cases) {
        counter->pings = 0;
        // A new controller for each row starts the clip from its beginning, so no time is carried
        // over from the row before.
        animator->SetController(Controller(R"({"clips": [)" + HoldClip("Clip", 0, c.duration, c.eventTime) +
                                           R"(],
            "defaultState": "S", "states": [{"name": "S", "clip": "Clip", "loop": )" +
                                           (c.loop ? "true" : "false") + "}]}"));
        // The lengths go straight to the inner world, which takes one frame in seconds and so
        // allows frames longer than 1/60 s.
        for (double frame : c.frames)
            world.World().Step(frame);
        EXPECT_EQ(counter->pings, c.expected) << c.what;
    }
}

TEST_F(AnimatorTests, EventsReachEveryComponentOfTheNodeAfterThePoseIsWritten) {
    // A second component of the same type on the same node must be called too, so delivery can't
    // stop at the first one that accepts the event.
    auto& second = model->AddComponent<EventCounter>();
    auto& onChild = root->AddComponent<EventCounter>();
    // The arm moves from 0 to 1 over the clip; the event is at its middle.
    animator->SetController(
        Controller(R"({"clips": [{"name": "Move", "tracks": [{"node": "Arm", "property": "position",
            "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [1, 0, 0]}]}],
            "events": [{"time": 0.5, "function": "Ping"}, {"time": 0.75, "function": "Nobody"}]}],
        "defaultState": "Move", "states": [{"name": "Move", "clip": "Move"}]})"));
    LogCapture log;
    // 46 frames are about 0.767 s, past both events at 0.5 and 0.75 but short of the end, so
    // neither can fire twice.
    world.Step(46);
    EXPECT_EQ(counter->pings, 1);
    EXPECT_EQ(second.pings, 1);
    EXPECT_EQ(onChild.pings, 0); // only the animator's own node
    ASSERT_EQ(counter->armXAtPing.size(), 1u);
    EXPECT_NEAR(counter->armXAtPing[0], 0.5f, 1e-4f); // the pose of the event's own frame
    EXPECT_TRUE(log.Contains("Animation event 'Nobody' of clip 'Move' on 'Model' has no receiver"));
}

TEST_F(AnimatorTests, RootMotionMovesTheAnimatorNodeWhileTheRootHoldsItsRestPose) {
    // The node is turned a quarter so that its forward differs from the world's. The clip moves
    // along z, and only motion taken relative to the node itself ends up on x.
    model->GetTransform().SetLocalEulerAngles({0, 90, 0}); // facing +x
    root->GetTransform().SetLocalPosition({0, 0.1f, 0});
    // The clips give no duration, so their last key at 1 s sets the length, and 150 frames make
    // two and a half passes. At each wrap the track jumps from 1 back to 0; that jump must not
    // count as motion, or the node would end at 0.5 and not 2.5.
    animator->SetController(
        Controller(R"({"clips": [{"name": "Walk", "tracks": [{"node": "Root", "property": "position",
            "keys": [{"time": 0, "value": [0, 0.1, 0]}, {"time": 1, "value": [0, 0.1, 1]}]}]},
          {"name": "Turn", "tracks": [{"node": "Root", "property": "rotation",
            "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 0]}]}]}],
        "parameters": [{"name": "Turn", "type": "trigger"}],
        "defaultState": "Walk",
        "states": [{"name": "Walk", "clip": "Walk"}, {"name": "Turn", "clip": "Turn", "loop": false}],
        "transitions": [{"from": "Any", "to": "Turn", "trigger": "Turn"}]})"));
    animator->SetApplyRootMotion(true);
    world.Step(150); // two and a half loops of a one-unit walk
    glm::vec3 p = model->GetTransform().LocalPosition();
    EXPECT_NEAR(p.x, 2.5f, 1e-3f); // along the node's own forward
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    // Root keeps the height of 0.1 that it was given, and the clip's movement goes to the node
    // above it. Were it applied to both, the model would move twice as far.
    EXPECT_EQ(root->GetTransform().LocalPosition(), glm::vec3(0, 0.1f, 0));

    animator->SetTrigger("Turn");
    // 70 frames cover the whole one-second turn, which doesn't loop. Its 90 degrees are added to
    // the 90 the node already had, so it ends at 180.
    world.Step(70);
    EXPECT_LT(AngleBetween(model->GetTransform().LocalRotation(), QuatFromEuler({0, 180, 0})), 0.05f);
    EXPECT_EQ(root->GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0));

    // Off: the clip moves the root node itself and the animator's node stays.
    animator->SetApplyRootMotion(false);
    // Play enters a state by name without any trigger. After 30 frames the walk is half done, and
    // this time its 0.5 shows on Root.
    animator->Play("Walk");
    glm::vec3 before = model->GetTransform().LocalPosition();
    world.Step(30);
    EXPECT_EQ(model->GetTransform().LocalPosition(), before);
    EXPECT_NEAR(root->GetTransform().LocalPosition().z, 0.5f, 1e-3f);
}

TEST_F(AnimatorTests, DisabledAnimatorLeavesNodesAloneAndStartsOverWhenEnabled) {
    animator->SetController(Controller(TwoStates(0.0f)));
    world.Step();
    animator->SetTrigger("Go");
    world.Step();
    animator->SetEnabled(false);
    // A value no clip contains: if the disabled animator still wrote its pose, the arm would
    // return to 0 or 2.
    arm->GetTransform().SetLocalPosition({7, 0, 0});
    animator->SetTrigger("Back");
    world.Step(5);
    EXPECT_EQ(ArmX(), 7.0f);
    animator->SetEnabled(true);
    // A trigger set while the animator was off is dropped on enabling, before any frame runs. The
    // animator then starts from its default state A, not from B, where it stopped, and the enter
    // hook runs again.
    EXPECT_FALSE(animator->IsTriggerSet("Back"));
    world.Step();
    EXPECT_EQ(animator->CurrentStateName(), "A");
    EXPECT_EQ(ArmX(), 0.0f);
    EXPECT_EQ(journal.back(), "enter A");
}

TEST_F(AnimatorTests, AnimatesScaleAndNamedFloatsOfAnyNode) {
    auto& fader = model->AddComponent<Fader>();
    // A reference and not a copy, so the checks below read the count as it stands at that moment.
    auto& receiverCount = counter->pings;
    // An empty node name means the animator's own node, while Root/Arm is a path below it. Scale
    // and rotation go to the transform; opacity isn't a transform property and reaches the Fader
    // through AnimatableProperties.
    animator->SetController(Controller(R"({"clips": [{"name": "Open", "duration": 0.1, "tracks": []},
          {"name": "Close", "tracks": [
            {"node": "", "property": "scale", "keys": [{"time": 0, "value": [1, 1, 1]}, {"time": 0.5, "value": [0, 0, 0]}]},
            {"node": "", "property": "opacity", "keys": [{"time": 0, "value": 1}, {"time": 0.5, "value": 0}]},
            {"node": "Root/Arm", "property": "rotation", "interpolation": "step",
             "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.25, "value": [0, 0, 90]}]}],
           "events": [{"time": 0.5, "function": "Ping"}]}],
        "parameters": [{"name": "Close", "type": "trigger"}],
        "defaultState": "Open",
        "states": [{"name": "Open", "clip": "Open"}, {"name": "Close", "clip": "Close", "loop": false}],
        "transitions": [{"from": "Any", "to": "Close", "trigger": "Close"}]})"));
    world.Step();
    animator->SetTrigger("Close");
    // 15 frames are 0.25 s, half the way to the keys at 0.5, so scale and opacity stand at 0.5.
    // The step key at 0.25 has just taken effect, jumping to 90 with no values in between.
    world.Step(15);
    EXPECT_NEAR(model->GetTransform().LocalScale().x, 0.5f, 1e-3f);
    EXPECT_NEAR(fader.opacity, 0.5f, 1e-3f);
    EXPECT_NEAR(arm->GetTransform().LocalEulerAngles().z, 90.0f, 1e-3f); // a step key holds from its time
    EXPECT_EQ(receiverCount, 0);
    world.Step(15);
    EXPECT_EQ(model->GetTransform().LocalScale(), glm::vec3(0.0f));
    EXPECT_EQ(fader.opacity, 0.0f);
    EXPECT_EQ(receiverCount, 1);
    // The state doesn't loop, so it rests on its last pose, and the event at the clip's end must
    // not fire again in each frame spent there.
    world.Step(30);
    EXPECT_EQ(receiverCount, 1);
}

TEST_F(AnimatorTests, ADestroyedNodeIsNoLongerAnimated) {
    animator->SetController(Controller(TwoStates(0.0f)));
    world.Step();
    // The animator has already written to this node in an earlier frame, so it must notice that
    // the node is gone. The fixture's arm pointer isn't read from here on, and only the state name
    // is checked.
    Destroy(*arm);
    world.Step();
    animator->SetTrigger("Go");
    world.Step(3); // no crash, nothing to write to
    EXPECT_EQ(animator->CurrentStateName(), "B");
}

TEST(NodeTrackTests, SamplesBetweenAndBeyondItsKeys) {
    NodeTrack linear;
    linear.property = TrackProperty::Position;
    // The first key lies after time 0, so the stretch before it can be tested as well.
    linear.times = {0.5f, 1.5f};
    linear.values = {{0, 0, 0, 0}, {2, 4, 6, 0}};
    NodeTrack step = linear;
    step.interpolation = Interpolation::Step;
    NodeTrack rotation;
    rotation.property = TrackProperty::Rotation;
    rotation.times = {0, 1};
    // From 350 to 30 degrees the short way is 40 degrees through 0, so a quarter of it is 350 +
    // 10, which is 0. Blending the plain numbers would go the long way round and give 270.
    rotation.values = {FromQuat(QuatFromEuler({0, 350, 0})), FromQuat(QuatFromEuler({0, 30, 0}))};
    struct Case {
        const NodeTrack* track;
        float time;
        glm::vec4 expected;
    };
    const Case cases[] = {
        {&linear, 1.0f, {1, 2, 3, 0}},                          // halfway between the keys
        {&linear, 0.0f, {0, 0, 0, 0}},                          // before the first key: the first value
        {&linear, 9.0f, {2, 4, 6, 0}},                          // after the last key: the last value
        {&step, 1.49f, {0, 0, 0, 0}},                           // a step key holds...
        {&step, 1.5f, {2, 4, 6, 0}},                            // ...until the next one
        {&rotation, 0.25f, FromQuat(QuatFromEuler({0, 0, 0}))}, // the shorter arc, through 0
    };
    for (const Case& c : cases) {
        glm::vec4 v = c.track->Sample(c.time);
        // A quaternion and its negative describe the same rotation, so rotations are compared by
        // the angle between them and not number by number.
        if (c.track == &rotation)
            EXPECT_LT(AngleBetween(ToQuat(v), ToQuat(c.expected)), 0.05f);
        else
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(v[i], c.expected[i], 1e-5f) << c.time;
    }
}

// A kept cursor gives exactly the value of a fresh search, whichever way time moves: forward
// frame by frame, across several keys at once, backward (a loop's wrap), onto keys, and from
// a cursor left by another, longer track.
TEST(NodeTrackTests, ACursorFindsTheSameKeysAsASearch) {
    NodeTrack track;
    track.property = TrackProperty::Rotation;
    for (int k = 0; k < 12; ++k) {
        // Each third key is moved by 0.03, giving 0.03, 0.1, 0.2, 0.33 and so on. The keys still
        // ascend but aren't evenly spaced, so an index computed from the time by division would be
        // wrong.
        track.times.push_back(0.1f * static_cast<float>(k) + (k % 3 == 0 ? 0.03f : 0.0f));
        track.values.push_back(FromQuat(QuatFromEuler({5.0f * k, 31.0f * k, 0.0f})));
    }
    const float times[] = {-1.0f, 0.0f,  0.05f, 0.07f, 0.2f, 0.2f,  0.21f, 0.55f, 0.56f, 1.2f,
                           0.01f, 0.33f, 0.4f,  1.0f,  0.9f, 0.13f, 0.5f,  5.0f,  0.6f};
    // The track has 12 keys, so 11 is the last valid index and 40 lies beyond the end; such a
    // cursor must be brought into range before it is used.
    for (std::uint32_t start : {0u, 5u, 11u, 40u}) {
        std::uint32_t cursor = start;
        for (float t : times) {
            const glm::vec4 searched = track.Sample(t);
            const glm::vec4 cursored = track.Sample(t, cursor);
            // The comparison is exact on purpose: both calls must settle on the same pair of keys
            // and do the same arithmetic. The cursor is kept from one time to the next, so each
            // sample starts where the one before left it.
            EXPECT_EQ(searched, cursored) << "time " << t << " from cursor " << start;
        }
    }
}

TEST(AnimatorControllerTests, BrokenControllersNameTheFieldAndWhatWasExpected) {
    struct Case {
        const char* json;
        const char* expected; // a fragment of the error
    };
    const std::string clip = HoldClip("C", 0);
    // Valid pieces from which the cases are put together, so that each text has just the one fault
    // it tests. This piece ends with a comma and the states piece has none, which decides how the
    // cases may join them.
    const std::string clips = R"("clips": [)" + clip + "],";
    const std::string states = R"("defaultState": "S", "states": [{"name": "S", "clip": "C"}])";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "test.controller.json: the top level: expected an object, got array"},
        {"{" + clips + R"("defaultState": "S"})", "states: missing"},
        {"{" + clips + R"("defaultState": "X", "states": [{"name": "S", "clip": "C"}]})",
         "defaultState: expected a state name, got \"X\""},
        {"{" + clips + R"("defaultState": "S", "states": [{"name": "S", "clip": "Nope"}]})",
         "states[0].clip: expected the name of an inline clip"},
        {"{" + clips + R"("defaultState": "S", "states": [{"name": "S", "clip": "C", "speed": "fast"}]})",
         "states[0].speed: expected a number, got \"fast\""},
        {"{" + clips +
             R"("defaultState": "S", "states": [{"name": "S", "clip": "C", "behaviours": [{"type": "Ghost"}]}]})",
         "states[0].behaviours[0].type: expected a known state behaviour type"},
        {"{" + clips + R"("parameters": [{"name": "T", "type": "float"}], )" + states + "}",
         "parameters[0].type: expected \"trigger\""},
        {"{" + clips + states + R"(, "transitions": [{"from": "S", "to": "Q", "trigger": "T"}]})",
         "transitions[0].to: expected a state name"},
        {"{" + clips + states + R"(, "transitions": [{"from": "S", "to": "S", "trigger": "T"}]})",
         "transitions[0].trigger: expected the name of a trigger parameter, got \"T\""},
        {"{" + clips + states + R"(, "transitions": [{"from": "Any", "to": "S", "exitTime": 1}]})",
         "transitions[0].trigger: expected a trigger"},
        {"{" + clips + states + R"(, "transitions": [{"from": "S", "to": "S"}]})",
         "a transition needs a condition"},
        {"{" + clips + states + R"(, "transitions": [{"from": "S", "to": "S", "exitTme": 1}]})",
         "transitions[0].exitTme: unknown field"},
        {R"({"clips": [{"name": "C", "tracks": [{"node": "A", "property": "position", "keys": [{"time": 1, "value": [0,0,0]}, {"time": 0.5, "value": [0,0,0]}]}]}],)" +
             states + "}",
         "clips[0].tracks[0].keys[1].time: expected ascending key times"},
        {R"({"clips": [{"name": "C", "events": [{"time": 2, "function": "F"}]}],)" + states + "}",
         "clips[0].events[0].time: expected a time within the clip"},
        {R"({"model": "Models/Missing.gltf", )" + clips + states + "}",
         "model: resource \"Models/Missing.gltf\""},
    };
    for (const auto& [json, expected] : cases) {
        try {
            AnimatorController::Parse(nlohmann::json::parse(json), "test.controller.json");
            // Parsing without an error is a failure too, but the loop goes on, so one run lists
            // each case that was wrongly accepted.
            ADD_FAILURE() << "accepted: " << json;
        } catch (const ContentError& e) {
            // Only a fragment is looked for, so the wording around it may change. The field path
            // with its index counted from 0 is part of the fragment, as it tells an author where
            // to look.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
                << e.what() << "\nexpected: " << expected;
        }
    }
}

TEST(AnimatorControllerTests, AMissingControllerFileIsLoggedAndLeavesTheAnimatorIdle) {
    testing_support::HeadlessWorld world;
    LogCapture log;
    // Load turns a failure into a log line and a null pointer, whereas Parse throws ContentError,
    // so callers of Load have to check the pointer.
    EXPECT_EQ(AnimatorController::Load("Animators/DoesNotExist.controller.json"), nullptr);
    EXPECT_TRUE(
        log.Contains("Animator controller load failed: resource \"Animators/DoesNotExist.controller.json\""));
    auto& animator = GameObject::Create("A").AddComponent<Animator>();
    // An animator that never got a controller must still accept triggers and frames; it has no
    // current state, so CurrentState returns null.
    animator.SetTrigger("Anything");
    world.Step(3);
    EXPECT_EQ(animator.CurrentState(), nullptr);
}

} // namespace
