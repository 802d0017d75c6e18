#include "platform/Log.h"

#include <gtest/gtest.h>

TEST(LogTests, CaptureSeesLinesAndCountsExactMatches) {
    engine::LogCapture capture;
    engine::Log::Write("onComplete");
    engine::Log::Write("onComplete");
    engine::Log::Write("onFail now");
    EXPECT_EQ(capture.Count("onComplete"), 2);
    EXPECT_EQ(capture.Count("onFail"), 0);
    EXPECT_TRUE(capture.Contains("onFail"));
    ASSERT_EQ(capture.Lines().size(), 3u);
}
