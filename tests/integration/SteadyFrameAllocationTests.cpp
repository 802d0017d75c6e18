// A level standing before its first tap (defenders patrolling through the trigger volumes, the
// figures' idle animations firing their events) runs frame after frame without a heap
// allocation on the game's thread, once each path has grown what it keeps: the frames from
// just after the first far-behind cull (frame 100) to past the second.
#include "support/AllocationCount.h"
#include "support/StoreFixture.h"

#include "app/SceneList.h"
#include "game/HeadlessSession.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace handoff::testing {
namespace {

class SteadyFrameAllocationTest : public StoreFixture, public ::testing::WithParamInterface<int> {
protected:
    engine::LogCapture log;
};

TEST_P(SteadyFrameAllocationTest, AStandingLevelAllocatesNothingFrameAfterFrame) {
    if (!testing_support::kCanCountAllocations) GTEST_SKIP() << "allocations are counted in sanitizer builds";
    HeadlessSession::Settings settings;
    settings.buildList = BuildScenes();
    settings.level = GetParam();
    HeadlessSession session(settings);
    session.Step(101);
    ASSERT_NE(session.Level(), nullptr) << "the level did not start";

    testing_support::AllocationCount allocations;
    ASSERT_TRUE(allocations.Start());
    session.Step(120);
    EXPECT_EQ(allocations.Stop(), 0) << "frames 101 to 221";
    EXPECT_FALSE(session.Snapshot().Ended());
}

INSTANTIATE_TEST_SUITE_P(EveryTemplate, SteadyFrameAllocationTest, ::testing::Range(1, 11),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

} // namespace
} // namespace handoff::testing
