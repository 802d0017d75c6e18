/*
 * Checks when coroutines started on a component resume, by stepping a headless world a set number
 * of frames and comparing counters or recorded frame numbers. The routines report through raw
 * pointers to variables that the tests read afterwards. StartRoutine runs a routine at once up to
 * its first co_await, so a check made before the first Step sees that part alone; the rest runs
 * inside world.Step.
 */
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "support/HeadlessWorld.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

class Host : public Component {
    ENGINE_COMPONENT(Host)
};

// The wait comes before the increment, so starting the routine leaves the counter unchanged and it
// then counts resumes, not starts.
Routine CountFrames(int* counter) {
    while (true) {
        co_await WaitForNextFrame{};
        ++*counter;
    }
}

Routine AfterGameSeconds(float seconds, int* fired) {
    co_await WaitForSeconds{seconds};
    ++*fired;
}

Routine AfterRealSeconds(float seconds, int* fired) {
    co_await WaitForSecondsRealtime{seconds};
    ++*fired;
}

Routine AtEndOfFrame(std::vector<int>* frames) {
    frames->push_back(-Time::FrameCount()); // the first step runs inside StartRoutine
    co_await WaitForEndOfFrame{};
    frames->push_back(Time::FrameCount());
    co_await WaitForEndOfFrame{};
    frames->push_back(Time::FrameCount());
}

// The count is 1 after the start and 2 on the next frame, just before the throw, so the exception
// leaves from a resume and not from StartRoutine.
Routine Failing(int* steps) {
    ++*steps;
    co_await WaitForNextFrame{};
    ++*steps;
    throw std::runtime_error("routine failed");
}

Routine RecordFrameAfter(WaitKind kind, float seconds, int* frame) {
    // A kind other than NextFrame takes the game-time wait; for NextFrame the seconds are ignored.
    if (kind == WaitKind::NextFrame) co_await WaitForNextFrame{};
    else co_await WaitForSeconds{seconds};
    *frame = Time::FrameCount();
}

// Starts its routine from inside the frame hook of a chosen frame.
class StartsInUpdate : public Component {
    ENGINE_COMPONENT(StartsInUpdate)
public:
    int startFrame = 3;
    WaitKind kind = WaitKind::NextFrame;
    float seconds = 0.0f;
    int firedFrame = -1;

protected:
    void Update() override {
        if (Time::FrameCount() == startFrame) StartRoutine(RecordFrameAfter(kind, seconds, &firedFrame));
    }
};

class RoutineTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
    // Members are built in declaration order, so the world must stay above the host that is
    // created in it.
    Host& host = GameObject::Create("host").AddComponent<Host>();
};

TEST_F(RoutineTests, NextFrameWaitsResumeOncePerFrame) {
    int frames = 0;
    host.StartRoutine(CountFrames(&frames));
    EXPECT_EQ(frames, 0);
    world.Step(5);
    EXPECT_EQ(frames, 5);
}

TEST_F(RoutineTests, GameTimeWaitsStandStillAtTimeScaleZeroButRealTimeWaitsDoNot) {
    int game = 0, real = 0;
    host.StartRoutine(AfterGameSeconds(0.5f, &game));
    host.StartRoutine(AfterRealSeconds(0.5f, &real));
    Time::SetTimeScale(0.0f);
    // At 1/60 s a frame this is one real second, twice the real-time wait, while game time gains
    // nothing.
    world.Step(60);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
    Time::SetTimeScale(1.0f);
    // 29 frames give 0.483 s of game time and 31 give 0.517 s. The frame landing on 0.5 s is
    // stepped over unchecked, so float rounding cannot decide the result.
    world.Step(29);
    EXPECT_EQ(game, 0);
    world.Step(2);
    EXPECT_EQ(game, 1);
}

TEST_F(RoutineTests, EndOfFrameWaitsRunAtTheEndOfTheCurrentFrameThenTheNext) {
    std::vector<int> frames;
    world.Step(2);
    host.StartRoutine(AtEndOfFrame(&frames)); // started between frames: "current" is frame 3
    world.Step(2);
    EXPECT_EQ(frames, (std::vector<int>{-2, 3, 4}));
}

TEST_F(RoutineTests, RoutinesEndWithTheirHostAndWhenStopped) {
    int a = 0, b = 0;
    RoutineHandle stopped = host.StartRoutine(CountFrames(&a));
    auto& other = GameObject::Create("other").AddComponent<Host>();
    RoutineHandle onOther = other.StartRoutine(CountFrames(&b));
    world.Step(2);
    stopped.Stop();
    stopped.Stop(); // harmless twice
    Destroy(other.GetGameObject());
    world.Step(3);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3); // the destroying frame still resumed it before the end of that frame
    EXPECT_FALSE(stopped.IsRunning());
    EXPECT_FALSE(onOther.IsRunning());
    EXPECT_EQ(world.World().Routines().Count(), 0u);
}

TEST_F(RoutineTests, WaitsStartedDuringAFrameCountFromThatFrame) {
    auto& nextFrame = GameObject::Create("a").AddComponent<StartsInUpdate>();
    auto& timed = GameObject::Create("b").AddComponent<StartsInUpdate>();
    timed.kind = WaitKind::GameTime;
    timed.seconds = 0.51f; // from 3/60 s: due at 0.56 s, which frame 34 is the first to pass
    world.Step(40);
    EXPECT_EQ(nextFrame.firedFrame, 4);
    EXPECT_EQ(timed.firedFrame, 34);
}

TEST_F(RoutineTests, AFailingRoutineEndsAndIsLogged) {
    LogCapture log;
    int steps = 0, frames = 0;
    host.StartRoutine(Failing(&steps));
    host.StartRoutine(CountFrames(&frames));
    world.Step(3);
    EXPECT_EQ(steps, 2);
    // The exception ends its own routine alone: the other one on the same host still gets its
    // three frames.
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(log.Contains("routine failed"));
}

} // namespace
