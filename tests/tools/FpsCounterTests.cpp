#include "tools/FpsCounter.h"

#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

using handoff::FpsCounter;

namespace {

// A world stepped by hand with frames of a chosen real duration.
class FpsCounterTests : public ::testing::Test {
protected:
    FpsCounter& Counter(bool withLabel = true) {
        auto& object = engine::GameObject::Create("Fps");
        if (withLabel) label = &object.AddComponent<engine::Text>();
        return object.AddComponent<FpsCounter>();
    }
    void Frames(int count, double seconds) {
        for (int i = 0; i < count; ++i)
            world.Step(seconds);
    }
    engine::World world;
    engine::Text* label = nullptr;
};

TEST_F(FpsCounterTests, ASteadyRateShowsThatRate) {
    FpsCounter& counter = Counter();
    Frames(120, 1.0 / 60.0);
    EXPECT_NEAR(counter.fps, 60.0f, 1e-3f);
    EXPECT_EQ(label->GetText(), "60");
}

TEST_F(FpsCounterTests, ADropFallsGraduallyAndTheHalfRoundsToEven) {
    FpsCounter& counter = Counter();
    Frames(120, 1.0 / 60.0);
    Frames(1, 1.0 / 30.0);
    // 60 * 0.95 + 0.05 * 30: the newest frame weighs a twentieth.
    EXPECT_NEAR(counter.fps, 58.5f, 1e-3f);
    EXPECT_EQ(label->GetText(), "58");
    Frames(1, 1.0 / 30.0);
    EXPECT_NEAR(counter.fps, 58.5f * 0.95f + 1.5f, 1e-3f);
    EXPECT_EQ(label->GetText(), "57");
    Frames(200, 1.0 / 30.0);
    EXPECT_NEAR(counter.fps, 30.0f, 0.01f);
    EXPECT_EQ(label->GetText(), "30");
}

TEST_F(FpsCounterTests, CountsRealTimeWhileTheGameIsPaused) {
    FpsCounter& counter = Counter();
    world.SetTimeScale(0.0f);
    Frames(120, 1.0 / 60.0);
    EXPECT_NEAR(counter.fps, 60.0f, 1e-3f);
}

TEST_F(FpsCounterTests, WorksWithoutALabel) {
    FpsCounter& counter = Counter(false);
    Frames(10, 1.0 / 50.0);
    EXPECT_NEAR(counter.fps, 50.0f, 1e-3f);
    EXPECT_EQ(counter.text.Get(), nullptr);
}

TEST(FpsCounterFormat, RoundsToTheNearestWholeNumberHalvesToEven) {
    struct Case {
        float rate;
        const char* shown;
    } cases[] = {
        {58.5f, "58"},   // a half goes to the even neighbour, down here
        {59.5f, "60"},   // ... and up here
        {60.4f, "60"},   // below the half
        {60.6f, "61"},   // above the half
        {0.5f, "0"},     // the smallest half
        {144.0f, "144"}, // no grouping, no decimals
    };
    for (const Case& c : cases)
        EXPECT_EQ(FpsCounter::Format(c.rate), c.shown) << c.rate;
}

} // namespace
