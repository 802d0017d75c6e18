/*
 * Runs tweens in a headless world and checks targets, handles and the shared tween manager after
 * counted frames. Apart from the pure ease-curve test, a test creates nodes, starts tweens on them
 * with a settings struct, then calls Step to let game time carry them forward. The frame counts
 * rest on 60 frames per simulated second, so a one-second tween is halfway after Step(30) and
 * complete after Step(60). Completion callbacks write to the test's locals, which is how a test
 * tells an ending that completed from one that was cut short.
 */
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweens.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Allowed error for positions part of the way along. End positions are mostly compared with
// EXPECT_EQ instead, because a finished tween must land on its end value exactly.
constexpr float kEpsilon = 1e-4f;

// The tolerance applies to each axis separately, not to the distance between the points. The
// checks are EXPECT rather than ASSERT, so one wrong axis does not hide the others.
void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance,
                   const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// GoogleTest builds a new fixture for each test, so a test starts with its own world and its nodes
// do not meet those of another test.
class TweenTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
    // Returns a reference to the transform of a newly created object. Several tests rely on the
    // node starting at local position zero and local scale one.
    Transform& Node(const std::string& name = "node") { return GameObject::Create(name).GetTransform(); }
};

// A plain TEST without the fixture: Evaluate is called directly with a curve and a time, so no
// world is needed.
TEST(EaseTests, CurvesHaveTheirShape) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // InOutQuad joins two half-size parabolas: at 0.25 it gives 2 * 0.25 * 0.25 = 0.125, and at
    // 0.75 it gives 1 - 2 * 0.25 * 0.25 = 0.875.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},     {Ease::InQuad, 0.5f, 0.25f}, // slow start
        {Ease::OutQuad, 0.5f, 0.75f},                                  // fast start
        {Ease::InOutQuad, 0.25f, 0.125f},                              // slow start...
        {Ease::InOutQuad, 0.75f, 0.875f},                              // ...and slow arrival, symmetric
        {Ease::OutQuad, 1.5f, 1.0f},                                   // clamped past the end
        {Ease::InQuad, -1.0f, 0.0f},                                   // clamped before the start
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-6f) << static_cast<int>(c.ease) << " at " << c.t;
    for (Ease ease : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad}) {
        // The ends are compared without tolerance, since a curve that only came close to 0 or 1
        // would leave a tween short of its start or end value.
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f);
        // No curve may run backwards. Rounding in the repeated additions can push the last t +
        // 0.05 slightly past 1, where the clamp still gives a valid value.
        for (float t = 0.0f; t < 1.0f; t += 0.05f)
            EXPECT_LE(Evaluate(ease, t), Evaluate(ease, t + 0.05f));
    }
    // Tests that set no ease get this one, so changing the default also changes their values part
    // of the way.
    EXPECT_EQ(TweenSettings{}.ease, Ease::OutQuad);
}

TEST_F(TweenTests, MoveFollowsItsEaseAndEndsExactlyWithOneCallback) {
    struct Case {
        Ease ease;
        float expectedHalfway; // fraction of the way after half the duration
    };
    const Case cases[] = {{Ease::Linear, 0.5f}, {Ease::OutQuad, 0.75f}, {Ease::InQuad, 0.25f}};
    for (const Case& c : cases) {
        Transform& t = Node();
        t.SetLocalPosition({1, 0, 0});
        // Declared inside the loop, so each case counts its own callbacks from zero.
        int completions = 0;
        TweenHandle handle = tween::LocalMove(
            t, {1, 0, 4}, {.duration = 1.0f, .ease = c.ease, .onComplete = [&] { ++completions; }});
        world.Step(30);
        // With OutQuad, for example, half the time covers 0.75 of the way, so z is 4 * 0.75 = 3.
        // The unchanged x of 1 shows that the move starts from the node's own position.
        ExpectVecNear(t.LocalPosition(), {1, 0, 4 * c.expectedHalfway}, kEpsilon, "halfway");
        EXPECT_TRUE(handle.IsActive());
        // Frame 59 of 60: the callback must not come early. The single step after it is the one
        // that completes the tween.
        world.Step(29);
        EXPECT_EQ(completions, 0);
        world.Step(1);
        EXPECT_EQ(t.LocalPosition(), glm::vec3(1, 0, 4)); // exactly, not a blend of the ends
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(handle.IsActive());
        // Further frames must neither call the callback again nor leave the finished tween in the
        // manager, whose Count covers the tweens of every target.
        world.Step(10);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(tween::Manager().Count(), 0);
    }
}

TEST_F(TweenTests, DelayWaitsAndTheStartValueIsReadWhenItEnds) {
    Transform& t = Node();
    tween::LocalMove(t, {0, 0, 2}, {.duration = 0.5f, .ease = Ease::Linear, .delay = 0.5f});
    // 20 frames are a third of a second, still inside the half-second delay, so nothing may have
    // moved yet.
    world.Step(20);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0.0f));
    t.SetLocalPosition({0, 0, 1}); // moved by someone else during the delay
    world.Step(10 + 15);           // delay over, then half the move
    // Halfway from 1 to 2 is 1.5. Had the start value been read when the tween was created,
    // halfway from 0 to 2 would give 1.0 instead.
    ExpectVecNear(t.LocalPosition(), {0, 0, 1.5f}, kEpsilon);
}

TEST_F(TweenTests, GameTimeDrivesTweens) {
    Transform& t = Node();
    tween::LocalMove(t, {0, 0, 1}, {.duration = 0.5f, .ease = Ease::Linear});
    // At scale zero game time stands still, so 60 frames, twice the tween's length at normal
    // speed, must not move the node.
    Time::SetTimeScale(0.0f);
    world.Step(60);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0.0f));
    Time::SetTimeScale(2.0f);
    // At scale 2 each frame advances game time by 2/60 of a second, so 15 frames cover the whole
    // half second.
    world.Step(15);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0, 0, 1));
}

TEST_F(TweenTests, SpeedBasedDurationFollowsFromTheDistance) {
    struct Case {
        glm::vec3 from, to;
        float speed;
        int framesToArrive; // at 60 frames per second
    };
    // The expected frames are distance / speed * 60. The second case is 0.5 / 6 * 60 = 5 frames;
    // the third has length 5 from the 3-4-5 triangle, so 5 / 10 * 60 = 30 frames.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 3}, 6.0f, 30},   // 3 units at 6 per second: half a second
        {{1, 1, 1}, {1, 1, 1.5f}, 6.0f, 5}, // a short hop is quick
        {{0, 0, 0}, {0, 3, 4}, 10.0f, 30},  // distance along the straight line
    };
    for (const Case& c : cases) {
        Transform& t = Node();
        t.SetLocalPosition(c.from);
        bool done = false;
        TweenHandle h = tween::LocalMove(
            t, c.to, {.duration = c.speed, .speedBased = true, .onComplete = [&] { done = true; }});
        world.Step(c.framesToArrive - 1);
        EXPECT_FALSE(done) << c.framesToArrive;
        // ASSERT, because the next line dereferences the pointer. The tween is looked up one frame
        // before its end, while it is still running.
        ASSERT_NE(h.Get(), nullptr);
        // With speedBased the duration setting holds a speed in units per second, while Duration()
        // reports the seconds worked out from it.
        EXPECT_NEAR(h.Get()->Duration(), glm::length(c.to - c.from) / c.speed, 1e-5f);
        world.Step(1);
        EXPECT_TRUE(done) << c.framesToArrive;
        EXPECT_EQ(t.LocalPosition(), c.to);
    }
}

TEST_F(TweenTests, FieldOfViewMovesAtItsSpeedAndPlaysBackWhenRewound) {
    auto& camera = GameObject::Create("camera").AddComponent<Camera>();
    camera.SetFieldOfView(60.0f);
    bool widened = false;
    // 10 degrees at 20 degrees per second: half a second.
    tween::FieldOfView(camera, 70.0f,
                       {.duration = 20.0f, .speedBased = true, .onComplete = [&] { widened = true; }});
    world.Step(29);
    EXPECT_FALSE(widened);
    EXPECT_GT(camera.FieldOfView(), 69.0f); // the default ease arrives gently
    world.Step(1);
    EXPECT_TRUE(widened);
    EXPECT_EQ(camera.FieldOfView(), 70.0f);

    tween::FieldOfView(camera, 60.0f, {.duration = 20.0f, .speedBased = true});
    // Half of the half-second way from 70 to 60. With the default OutQuad that is 0.75 of the
    // distance, so the field of view stands near 62.5.
    world.Step(15);
    const float partWay = camera.FieldOfView();
    EXPECT_LT(partWay, 70.0f);
    // The returned count is 1: the widening tween has already completed and is not rewound along
    // with this one.
    EXPECT_EQ(tween::SmoothRewind(camera), 1);
    // It plays back to 70 in as long as it had run.
    world.Step(15);
    EXPECT_EQ(camera.FieldOfView(), 70.0f);
}

TEST_F(TweenTests, ATweenWhoseTargetIsDestroyedEndsQuietly) {
    Transform& t = Node("doomed");
    bool completed = false;
    TweenHandle h =
        tween::LocalMove(t, {0, 0, 5}, {.duration = 0.2f, .onComplete = [&] { completed = true; }});
    // Three of the tween's twelve frames, so the target is destroyed in mid-move.
    world.Step(3);
    Destroy(t.GetGameObject());
    // Well past the time at which the tween would have completed. Its callback must stay silent,
    // its handle must report inactive and the manager must have dropped it.
    world.Step(30);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(tween::Manager().Count(), 0);
}

TEST_F(TweenTests, OperationsByTargetTouchOnlyThatTarget) {
    struct Case {
        const char* name;
        // Returns how many tweens it touched. The lambdas give the four operations, which differ
        // in their parameters, one common signature.
        std::function<int(const TweenTarget&)> operation;
        glm::vec3 expectedRightAfter; // the target's position right after the operation
        bool expectCompletion;
    };
    // Each case: a 1 s linear move from (0,0,0) to (0,0,4), operated on after 0.5 s.
    const Case cases[] = {
        {"rewind", [](const TweenTarget& t) { return tween::Rewind(t); }, {0, 0, 0}, false},
        {"kill", [](const TweenTarget& t) { return tween::Kill(t); }, {0, 0, 2}, false},
        {"kill completing", [](const TweenTarget& t) { return tween::Kill(t, true); }, {0, 0, 4}, true},
        {"smooth rewind", [](const TweenTarget& t) { return tween::SmoothRewind(t); }, {0, 0, 2}, false},
    };
    for (const Case& c : cases) {
        Transform& target = Node("target");
        Transform& other = Node("other");
        int completions = 0, otherCompletions = 0;
        tween::LocalMove(target, {0, 0, 4},
                         {.duration = 1.0f, .ease = Ease::Linear, .onComplete = [&] { ++completions; }});
        tween::LocalScale(target, {3, 3, 3}, {.duration = 1.0f, .ease = Ease::Linear});
        tween::LocalMove(other, {0, 0, 4},
                         {.duration = 1.0f, .ease = Ease::Linear, .onComplete = [&] { ++otherCompletions; }});
        world.Step(30);
        // Both the move and the scale tween of the target count, while the tween on the other node
        // does not.
        EXPECT_EQ(c.operation(target), 2) << c.name;
        // No frame has run since the operation, so a smooth rewind is still at the halfway 2,
        // whereas a rewind is already at 0 and a completing kill at 4.
        ExpectVecNear(target.LocalPosition(), c.expectedRightAfter, kEpsilon, c.name);
        // Only the move has a callback, so completing both of the target's tweens still gives a
        // count of 1.
        EXPECT_EQ(completions, c.expectCompletion ? 1 : 0) << c.name;
        // Brings the other node to its 60 frames, and gives the smooth rewind the 30 frames it
        // needs to return. The target's completion count must not change meanwhile.
        world.Step(30);
        // The other node's tween went on undisturbed.
        EXPECT_EQ(other.LocalPosition(), glm::vec3(0, 0, 4)) << c.name;
        EXPECT_EQ(otherCompletions, 1) << c.name;
        EXPECT_EQ(completions, c.expectCompletion ? 1 : 0) << c.name;
        // The smooth rewind took as long back as the tween had run forward.
        if (std::string(c.name) == "smooth rewind") {
            EXPECT_EQ(target.LocalPosition(), glm::vec3(0.0f));
            EXPECT_EQ(target.LocalScale(), glm::vec3(1.0f));
        }
        EXPECT_EQ(tween::Manager().CountFor(target), 0) << c.name;
        Destroy(target.GetGameObject());
        Destroy(other.GetGameObject());
        world.Step();
    }
}

TEST_F(TweenTests, SmoothRewindPlaysTheEaseBackwards) {
    Transform& t = Node();
    tween::LocalMove(t, {0, 0, 4}, {.duration = 1.0f, .ease = Ease::InQuad});
    world.Step(30); // at InQuad(0.5) = 0.25 of the way
    ExpectVecNear(t.LocalPosition(), {0, 0, 1}, kEpsilon);
    // Time runs backwards along the same curve instead of a new ease starting from here. The node
    // therefore leaves slowly-begun ground last: it slows down as it nears the start.
    tween::SmoothRewind(t);
    world.Step(15); // back to the time 0.25 of the tween
    // InQuad(0.25) = 0.0625, so z is 0.25. Easing afresh from 1 to 0 with InQuad would give 0.75
    // at this point.
    ExpectVecNear(t.LocalPosition(), {0, 0, 4 * 0.0625f}, kEpsilon);
    // One frame short of the start, at tween time 1/60, z is about 4 / 3600: small, but still
    // above zero.
    world.Step(14);
    EXPECT_GT(t.LocalPosition().z, 0.0f);
    world.Step(1);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0.0f));
}

TEST_F(TweenTests, RewindIncludesDelaysAndTweensThatHaveNotStarted) {
    Transform& t = Node();
    t.SetLocalPosition({0, 1, 0});
    bool completed = false;
    tween::LocalMove(t, {0, 5, 0},
                     {.duration = 0.2f, .delay = 0.3f, .onComplete = [&] { completed = true; }});
    // Ten frames are about 0.17 seconds, inside the 0.3 second delay. Rewind must still find the
    // waiting tween and count it.
    world.Step(10);
    EXPECT_EQ(tween::Rewind(t), 1);
    world.Step(60);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0, 1, 0)); // it never starts
    EXPECT_FALSE(completed);

    // Killing with completion a tween still in its delay still jumps to its end.
    tween::LocalMove(t, {0, 7, 0},
                     {.duration = 0.2f, .delay = 1.0f, .onComplete = [&] { completed = true; }});
    world.Step(1);
    // The jump and the callback both happen inside the call, which is why the checks follow
    // without another step.
    tween::Kill(t, true);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0, 7, 0));
    EXPECT_TRUE(completed);
}

TEST_F(TweenTests, CompletionCallbacksMayStartAndEndTweensOfTheSameTarget) {
    Transform& t = Node();
    int chained = 0;
    // Lasts far longer than the test, so if it is inactive after six frames, only the Kill in the
    // callback can have ended it.
    TweenHandle follower = tween::LocalScale(t, {2, 2, 2}, {.duration = 5.0f});
    tween::LocalMove(
        t, {0, 0, 1},
        {.duration = 0.1f, .onComplete = [&] {
             // Runs while the move is still delivering its completion, so ending tweens and
             // starting one must both work from inside the callback.
             tween::Kill(t); // ends the scale tween, not a new one
             tween::LocalMove(t, {0, 0, 2}, {.duration = 0.1f, .onComplete = [&] { ++chained; }});
         }});
    world.Step(6);
    EXPECT_FALSE(follower.IsActive());
    // The chained move needs six frames. The seventh leaves room for a tween that does not advance
    // in the frame that created it.
    world.Step(7);
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(0, 0, 2));
}

TEST_F(TweenTests, ThrowingCompletionIsLoggedAndOtherTweensGoOn) {
    Transform& a = Node("a");
    Transform& b = Node("b");
    tween::LocalMove(a, {0, 0, 1},
                     {.duration = 0.1f, .onComplete = [] { throw std::runtime_error("boom"); }});
    tween::LocalMove(b, {0, 0, 1}, {.duration = 0.1f});
    // Created before the frames run, so that it catches the message logged when the callback
    // throws.
    LogCapture log;
    world.Step(10);
    EXPECT_EQ(b.LocalPosition(), glm::vec3(0, 0, 1));
    // Exactly one message: the failed callback is not called again in the remaining frames.
    EXPECT_EQ(log.Count("Exception in a tween's completion callback: boom"), 1);
}

// A single axis flag zeroes that component of the direction to the target before the node turns.
// Other flag values leave the direction whole.
TEST_F(TweenTests, LookAtHonoursAConstraintOnlyWhenExactlyOneAxisIsSet) {
    struct Case {
        int flags;
        glm::vec3 expectedForward; // before normalising
    };
    // The node stands at (1, 0, 1) and looks at (4, 4, 5): the direction is (3, 4, 4).
    const Case cases[] = {
        {AxisConstraint::None, {3, 4, 4}},
        {AxisConstraint::X, {0, 4, 4}},
        {AxisConstraint::Y, {3, 0, 4}}, // a pure turn about the vertical
        {AxisConstraint::Z, {3, 4, 0}},
        {AxisConstraint::X | AxisConstraint::Z, {3, 4, 4}}, // two axes: no constraint
        {AxisConstraint::X | AxisConstraint::Y, {3, 4, 4}},
        {1, {3, 4, 4}}, // not an axis flag
        {16, {3, 4, 4}},
    };
    for (const Case& c : cases) {
        Transform& t = Node();
        t.SetPosition({1, 0, 1});
        tween::LookAt(t, {4, 4, 5}, {.duration = 0.3f}, c.flags, kUp);
        // 18 frames are the full 0.3 seconds, so the final forward is compared, not one on the
        // way.
        world.Step(18);
        ExpectVecNear(t.Forward(), glm::normalize(c.expectedForward), 1e-4f,
                      "flags " + std::to_string(c.flags));
        // Up stays as close to world up as the forward allows: no roll.
        EXPECT_NEAR(glm::dot(t.Right(), kUp), 0.0f, 1e-4f) << c.flags;
    }
}

TEST_F(TweenTests, LookAtTurnsOverItsDurationFromWhereItStands) {
    Transform& t = Node();
    t.SetRotation(QuatFromEuler({0, 90, 0})); // facing +x
    // The target lies along -z, which is yaw 180. Halfway from yaw 90 is 135, whose forward points
    // equally toward +x and -z.
    tween::LookAt(t, {0, 0, -5}, {.duration = 1.0f, .ease = Ease::Linear}, AxisConstraint::Y);
    world.Step(30);
    // Halfway from +x to -z, the shorter way (through the +x/-z diagonal).
    ExpectVecNear(t.Forward(), glm::normalize(glm::vec3(1, 0, -1)), 1e-4f);
}

TEST_F(TweenTests, LocalRotateTakesTheShortestWay) {
    struct Case {
        float fromYaw, toYaw, halfwayYaw;
    };
    // From 10 to 350 the short way is 20 degrees down through 0. Blending the plain angle numbers
    // would pass through 180 at the halfway point.
    const Case cases[] = {
        {10, 350, 0}, // through 0, not through 180
        {350, 10, 0},
        {170, 190, 180},
        {0, 90, 45},
    };
    for (const Case& c : cases) {
        Transform& t = Node();
        t.SetLocalEulerAngles({0, c.fromYaw, 0});
        tween::LocalRotate(t, {0, c.toYaw, 0}, {.duration = 1.0f, .ease = Ease::Linear});
        world.Step(30);
        // Compares rotations rather than Euler angles, since yaws such as 350 and -10 describe the
        // same orientation.
        EXPECT_LT(AngleBetween(t.LocalRotation(), QuatFromEuler({0, c.halfwayYaw, 0})), 0.05f)
            << c.fromYaw << "->" << c.toYaw;
        world.Step(30);
        EXPECT_LT(AngleBetween(t.LocalRotation(), QuatFromEuler({0, c.toYaw, 0})), 1e-3f);
    }
}

TEST_F(TweenTests, ShakeStaysWithinItsStrengthFadesAndSettlesWhereItStarted) {
    Transform& t = Node();
    t.SetLocalPosition({2, 3, 4});
    bool done = false;
    tween::ShakePosition(t, {.duration = 1.0f,
                             .strength = 0.5f,
                             .vibrato = 12,
                             .randomness = 90.0f,
                             .fadeOut = true,
                             .onComplete = [&] { done = true; }});
    float largestEarly = 0.0f, largestLate = 0.0f;
    int reversals = 0; // frames where the motion turns back on itself
    glm::vec3 last = t.LocalPosition(), lastStep(0.0f);
    for (int frame = 1; frame <= 60; ++frame) {
        world.Step();
        glm::vec3 offset = t.LocalPosition() - glm::vec3(2, 3, 4);
        float distance = glm::length(offset);
        // The bound is on the length of the offset, not on its single axes, with a little room for
        // rounding.
        EXPECT_LE(distance, 0.5f + 1e-4f);
        if (frame <= 15) largestEarly = std::max(largestEarly, distance);
        // Samples the last quarter but leaves out frame 60, where the node is already back at its
        // start and the distance says nothing about fading.
        if (frame >= 45 && frame < 60) largestLate = std::max(largestLate, distance);
        glm::vec3 step = t.LocalPosition() - last;
        // A negative dot product means this frame's motion opposes the previous one. In the first
        // frame lastStep is zero, so the product is zero and nothing is counted.
        if (glm::dot(step, lastStep) < 0.0f) ++reversals;
        last = t.LocalPosition();
        lastStep = step;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(2, 3, 4));
    EXPECT_GT(largestEarly, 0.25f);
    EXPECT_LT(largestLate, largestEarly * 0.5f);
    EXPECT_GE(reversals, 6); // it vibrates back and forth, it does not drift
}

} // namespace
