/*
 * Tests the engine's static random generator: that a seed fixes the whole sequence, and that each
 * kind of draw stays in range and spreads evenly. The draws share one state in the process, so the
 * tests that compare sequences or count hits call InitState first. With the seed fixed, the
 * statistical limits give the same verdict on each run.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

using engine::Random;

// A mix of every kind of draw, so that a test sees the whole sequence, not one call.
std::vector<float> DrawMixed(int count) {
    // Each round adds three numbers, always in this order, as the order of calls decides which
    // part of the sequence each kind receives.
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(Random::Value());
        out.push_back(static_cast<float>(Random::Range(-50, 50)));
        out.push_back(Random::Range(-3.0f, 8.0f));
    }
    return out;
}

TEST(RandomTests, SameSeedRepeatsTheSequenceAndOtherSeedsDiffer) {
    Random::InitState(1234);
    const auto first = DrawMixed(200);
    Random::InitState(1234);
    const auto second = DrawMixed(200);
    EXPECT_EQ(first, second);

    // Seeds next to each other must not give related sequences.
    Random::InitState(1235);
    const auto neighbour = DrawMixed(200);
    // Among 600 numbers, the 200 whole ones have 100 possible values, so about two should agree by
    // chance; 20 leaves ample room.
    int same = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        same += first[i] == neighbour[i] ? 1 : 0;
    EXPECT_LT(same, 20);
}

TEST(RandomTests, InitStateRestartsInTheMiddleOfASequence) {
    Random::InitState(77);
    const auto fresh = DrawMixed(50);
    // These extra draws move the state on, so the reseed below starts from a point other than the
    // end of the first run.
    DrawMixed(13);
    Random::InitState(77);
    EXPECT_EQ(DrawMixed(50), fresh);
}

// A process that never seeds must draw what the default seed draws: headless runs repeat.
// The check runs in a fresh copy of the test program, before anything else has drawn.
TEST(RandomTests, StartsFromTheDefaultSeedWithoutInitState) {
    // The threadsafe style starts the test program anew for the child; a plain fork would inherit
    // the state that earlier tests had already moved. The child reports its comparison through the
    // exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto unseeded = DrawMixed(100);
            Random::InitState(Random::DefaultSeed);
            std::exit(DrawMixed(100) == unseeded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RandomTests, IntegerRangeStaysInsideAndReachesEveryValue) {
    struct Case {
        int min;
        int maxExclusive;
        const char* what;
    };
    const Case cases[] = {
        {0, 1, "a single value"},
        {-2, 3, "across zero"},
        {10, 17, "an odd span"},
        {INT_MAX - 3, INT_MAX, "at the top of int"},
        {INT_MIN, INT_MIN + 4, "at the bottom of int"},
    };
    Random::InitState(9);
    for (const Case& c : cases) {
        const int span = c.maxExclusive - c.min;
        std::vector<int> hits(static_cast<std::size_t>(span), 0);
        // With 400 draws per value the spread is at most about 20, so limits of 300 and 500 lie
        // five spreads away.
        for (int i = 0; i < 400 * span; ++i) {
            const int v = Random::Range(c.min, c.maxExclusive);
            // These must be ASSERTs: a value out of range would index outside hits.
            ASSERT_GE(v, c.min) << c.what;
            ASSERT_LT(v, c.maxExclusive) << c.what;
            ++hits[static_cast<std::size_t>(v - c.min)];
        }
        // Each value should come up about 400 times; a skew or a missed value is a fault.
        for (int h : hits) {
            EXPECT_GT(h, 300) << c.what;
            EXPECT_LT(h, 500) << c.what;
        }
    }
}

TEST(RandomTests, IntegerRangeOverAllOfIntAndEmptyRanges) {
    Random::InitState(3);
    int negative = 0;
    for (int i = 0; i < 1000; ++i) {
        // The width of this range, 2^32 - 1, doesn't fit in an int, so it can't be worked out in
        // int arithmetic. About half the draws should be negative.
        const int v = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        negative += v < 0 ? 1 : 0;
    }
    EXPECT_GT(negative, 400);
    EXPECT_LT(negative, 600);

    // An empty or reversed range gives back its first argument and doesn't throw.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(7, 3), 7);
}

TEST(RandomTests, ValueIsUniformOnTheUnitInterval) {
    Random::InitState(42);
    std::array<int, 10> bins{};
    constexpr int kDraws = 50000;
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) {
        const float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        // Value may return exactly 1, which would give index 10; the cap puts it into the last
        // bin.
        ++bins[static_cast<std::size_t>(std::min(v * 10.0f, 9.0f))];
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    for (int b : bins)
        EXPECT_NEAR(b, kDraws / 10, kDraws / 100);
}

TEST(RandomTests, FloatRangeStaysInsideEitherWayRound) {
    struct Case {
        float a;
        float b;
    };
    const Case cases[] = {{-1.5f, 2.5f}, {2.5f, -1.5f}, {100.0f, 100.0f}, {0.1f, 0.3f}, {-1e6f, 1e6f}};
    Random::InitState(5);
    for (const Case& c : cases) {
        const float lo = std::min(c.a, c.b);
        const float hi = std::max(c.a, c.b);
        double sum = 0;
        for (int i = 0; i < 5000; ++i) {
            const float v = Random::Range(c.a, c.b);
            ASSERT_GE(v, lo) << c.a << ".." << c.b;
            ASSERT_LE(v, hi) << c.a << ".." << c.b;
            sum += v;
        }
        // The mean may miss the middle by 2% of the width. The small constant covers rounding
        // where both ends are equal and the width is 0.
        EXPECT_NEAR(sum / 5000, (lo + hi) / 2.0, (hi - lo) * 0.02 + 1e-6) << c.a << ".." << c.b;
    }
}

} // namespace
