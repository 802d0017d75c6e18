/*
 * Checks the Utils helpers that need no world: callbacks, list access, text for numbers and times,
 * date comparison, rounding and random draws. Many tests walk a table of cases chosen at the
 * edges, such as halves, sign changes and type limits, and print the input of a row that fails.
 * The random helpers draw from one shared platform generator, so each test that uses it seeds it
 * first. Seeding again with the same number replays the same sequence, and several tests rely on
 * that to compare draws.
 */
#include "foundation/Utils.h"

#include "foundation/AsyncAction.h"
#include "platform/DateTime.h"
#include "platform/Random.h"
#include "platform/TimeSpan.h"
#include "platform/core/Errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <optional>
#include <iterator>
#include <ranges>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using engine::DateTime;
using engine::DateTimeKind;
using engine::TimeSpan;
using handoff::Utils;
using ::testing::ElementsAre;

// Fixes the callback shape at compile time: leading arguments come first, then the two
// parameterless callbacks. A change of order or type stops the build here.
static_assert(std::is_same_v<handoff::AsyncAction<>,
                             std::function<void(std::function<void()>, std::function<void()>)>>);
static_assert(std::is_same_v<handoff::AsyncAction<int>,
                             std::function<void(int, std::function<void()>, std::function<void()>)>>);

// Calling an empty std::function throws std::bad_function_call, so SafeInvoke has to test for a
// target before it calls.
TEST(UtilsTests, SafeInvokeRunsPresentCallbacksOnlyAndPassesTheArgument) {
    int runs = 0;
    std::vector<int> received;
    const std::function<void()> absent;
    const std::function<void()> present = [&] { ++runs; };
    const std::function<void(int)> absentWithArg;
    const std::function<void(int)> presentWithArg = [&](int value) { received.push_back(value); };

    Utils::SafeInvoke(absent);
    Utils::SafeInvoke(present);
    Utils::SafeInvoke(absentWithArg, 1);
    Utils::SafeInvoke(presentWithArg, 2);
    EXPECT_EQ(runs, 1);
    EXPECT_THAT(received, ElementsAre(2));
}

// Even index 0 is refused on an empty list, since there is no first element to fall back to.
TEST(UtilsTests, ElementHelpersRefuseEmptyLists) {
    const std::vector<int> empty;
    EXPECT_THROW(Utils::Last(empty), engine::PlainError);
    EXPECT_THROW(Utils::SafeGetElement(empty, 0), engine::PlainError);

    // Random refuses before drawing: the generator's sequence is left as it was.
    engine::Random::InitState(11);
    // The first value after seed 11. If Random drew before checking for emptiness, the comparison
    // below would get the second value instead.
    const float expected = engine::Random::Value();
    engine::Random::InitState(11);
    EXPECT_THROW(Utils::Random(empty), engine::PlainError);
    EXPECT_EQ(engine::Random::Value(), expected);

    EXPECT_EQ(Utils::Last(std::vector<std::string>{"a", "b", "c"}), "c");
}

TEST(UtilsTests, RandomElementComesFromThePlatformGeneratorAndReachesEveryElement) {
    const std::vector<std::string> list = {"hero", "enemy", "coin", "ball"};
    engine::Random::InitState(21);
    std::vector<std::string> picks;
    for (int i = 0; i < 400; ++i)
        picks.push_back(Utils::Random(list));

    // A replay that seeds the generator the same way sees the same picks.
    engine::Random::InitState(21);
    for (int i = 0; i < 400; ++i) {
        // Ties each pick to exactly one Range(0, 4) call, with 4 excluded as the list ends at
        // index 3. An extra draw per pick would shift the sequence and break the replay.
        ASSERT_EQ(picks[static_cast<std::size_t>(i)],
                  list[static_cast<std::size_t>(engine::Random::Range(0, 4))])
            << "pick " << i;
    }
    // With equal chances each item is expected about 100 times in 400 picks. A floor of 60 leaves
    // a wide margin, and the fixed seed makes the outcome repeatable.
    for (const std::string& item : list)
        EXPECT_GT(std::count(picks.begin(), picks.end(), item), 60) << item;
}

// Indices start at 0 and follow list order.
TEST(UtilsTests, ForEachGivesItemsWithTheirIndices) {
    const std::vector<std::string> list = {"a", "b", "c"};
    std::vector<std::pair<std::string, int>> seen;
    Utils::ForEach(list, [&](const std::string& item, int index) { seen.emplace_back(item, index); });
    EXPECT_THAT(seen, ElementsAre(std::pair<std::string, int>{"a", 0}, std::pair<std::string, int>{"b", 1},
                                  std::pair<std::string, int>{"c", 2}));
}

// A lazy range of unknown size (its end is known only on reaching it) that makes a new value
// at each step: the squares of the even numbers of its source, as text.
class EvenSquares {
public:
    // Only the address is kept, so the source vector must outlive the range and its iterators.
    explicit EvenSquares(const std::vector<int>& source) : source_(&source) {}

    // An iterator made from a source always rests on an even number or at the end, because both
    // the constructor and the increment finish with SkipOdd. For 1 to 6 it starts at index 1 and
    // yields "4", then "16" and "36".
    class Iterator {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const std::vector<int>* source, std::size_t at) : source_(source), at_(at) { SkipOdd(); }
        // Returns a new string by value each time, so a caller has to copy or move the result;
        // there is no stored element to refer to.
        std::string operator*() const { return std::to_string((*source_)[at_] * (*source_)[at_]); }
        Iterator& operator++() {
            ++at_;
            SkipOdd();
            return *this;
        }
        // Returning void is enough for an input iterator and makes clear that no earlier position
        // can be kept.
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return at_ >= source_->size(); }

    private:
        // The bound is tested before the element is read, so a run of odd numbers at the end stops
        // at size(). Comparing with != 0 also catches negative odd numbers, whose remainder is -1.
        void SkipOdd() {
            while (at_ < source_->size() && (*source_)[at_] % 2 != 0)
                ++at_;
        }
        const std::vector<int>* source_ = nullptr;
        std::size_t at_ = 0;
    };

    Iterator begin() const { return {source_, 0}; }
    std::default_sentinel_t end() const { return {}; }

private:
    const std::vector<int>* source_;
};
// Guards the helper itself: with a known size, the test below would no longer cover ranges that
// cannot be measured in advance.
static_assert(std::ranges::input_range<EvenSquares> && !std::ranges::sized_range<EvenSquares>);

// The set is already sorted when it is enumerated, hence 1, 2, 3, while the linked list keeps 3,
// 1, 2.
TEST(UtilsTests, ToListKeepsEnumerationOrderOfAnyRange) {
    const std::list<int> linked = {3, 1, 2};
    const std::set<int> ordered = {3, 1, 2};
    const std::vector<int> numbers = {1, 2, 3, 4, 5, 6};
    EXPECT_THAT(Utils::ToList(linked), ElementsAre(3, 1, 2));
    EXPECT_THAT(Utils::ToList(ordered), ElementsAre(1, 2, 3));
    // A lazy range of unknown size, producing new values.
    EXPECT_THAT(Utils::ToList(EvenSquares(numbers)), ElementsAre("4", "16", "36"));
    // The result is a copy: changing it leaves the source alone.
    auto copy = Utils::ToList(numbers);
    copy[0] = 100;
    EXPECT_EQ(numbers[0], 1);
}

// Too large an index falls back to the first element and does not wrap: 7 in a list of three would
// wrap to index 1, "second", but "first" is expected.
TEST(UtilsTests, SafeGetElementSendsIndicesPastTheEndToTheFirstElement) {
    struct Case {
        int index;
        std::string expected;
    };
    const Case cases[] = {
        {0, "first"}, {2, "third"},       {3, "first"}, // one past the end
        {7, "first"}, {INT_MAX, "first"},
    };
    const std::vector<std::string> list = {"first", "second", "third"};
    const std::array<std::string, 3> fixed = {"first", "second", "third"};
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::SafeGetElement(list, c.index), c.expected) << c.index;
        EXPECT_EQ(Utils::SafeGetElement(fixed, c.index), c.expected) << c.index;
    }
    // A negative index is not treated as past the end; it throws instead of falling back.
    EXPECT_THROW(Utils::SafeGetElement(list, -1), std::out_of_range);
}

// From 1000 on, the value is scaled down in steps of a thousand and cut to two decimals: 12345 is
// 12.345 thousand and gives "12.34K". Negative numbers are cut towards zero as well, so -1000
// mirrors 1000.
TEST(UtilsTests, NumToStringOfIntegers) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.00K"},
        {1999, "1.99K"}, // cut, not rounded up to 2.00K
        {12345, "12.34K"},
        {123456, "123.45K"},
        {999999, "999.99K"},
        {1000000, "1.00M"},
        {1234567, "1.23M"},
        {98765432, "98.76M"},
        {2147483647, "2.14B"},
        {-999, "-999"},
        {-1000, "-1.00K"},
        {INT_MIN, "-2.14B"}, // its magnitude does not fit an int
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::NumToString(c.value), c.text) << c.value;
}

// The float is first rounded to a whole number, and only then cut to two decimals: 1234.4 becomes
// 1234 and then "1.23K". The two large rows lie two suffix steps apart, as 1e30 is 1 * 10^30 and
// the largest float is about 340.28 * 10^36. NaN and infinity come out as words without a suffix.
TEST(UtilsTests, NumToStringOfFloatsRoundsHalvesToEven) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {999.5f, "1.00K"}, // 999.5 rounds to the even 1000
        {998.5f, "998"},
        {0.5f, "0"},
        {1.5f, "2"},
        {2.5f, "2"},
        {-0.5f, "0"}, // no minus sign on zero
        {-2.5f, "-2"},
        {0.49999997f, "0"}, // adding 0.5 and flooring would give 1
        {1234.4f, "1.23K"},
        {1e30f, "1.00ff"}, // past int, further up the suffix table
        {std::numeric_limits<float>::max(), "340.28hh"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::NumToString(c.value), c.text) << c.value;
}

// The seconds are turned into whole milliseconds, with a comma before the last three digits:
// 12.3456 gives 12345.6, rounds to 12346 and prints "12,346". Floats as large as the last rows
// hold no fraction, so ",000" is exact there.
TEST(UtilsTests, SecondsToStringRoundsTheSinglePrecisionMilliseconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {
        {1.5f, "1,500"},
        {12.3456f, "12,346"},
        {60.0f, "60,000"},
        // The float products are exactly 1003.5 and 1884.5 (in double they are 1003.49998
        // and 1884.50003): both halves go to the even neighbour.
        {1.0035f, "1,004"},
        {1.8845f, "1,884"},
        {0.25f, "0,250"},
        {0.0f, "0,000"},
        {-1.5f, "-1,500"},
        // Finite, but the product overflows single precision: once printed "0,inf".
        {3e38f, "300000000549775575777803994281145270272,000"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440,000"},
        {-std::numeric_limits<float>::max(), "-340282346638528859811704183484516925440,000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::SecondsToString(c.seconds), c.text) << c.seconds;
}

// Hours are left out when zero and are not folded into days, so 26 hours stay "26:00:00".
// Fractions are cut towards zero: 30.9 seconds show as 30, and minus half a second becomes zero
// and loses its sign.
TEST(UtilsTests, TimeSpanToStringCutsTheFractionAndDropsZeroHours) {
    constexpr std::int64_t second = TimeSpan::TicksPerSecond;
    struct Case {
        std::int64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00"},
        {5 * 60 * second + 9 * second / 10 + 30 * second, "05:30"}, // 5 min 30.9 s
        {60 * second - 1, "00:59"},                                 // one tick short of a minute
        {3600 * second + 2 * 60 * second + 3 * second, "01:02:03"},
        {TimeSpan::TicksPerDay - 1, "23:59:59"},
        {26 * 3600 * second, "26:00:00"},
        {-90 * second, "-01:30"},
        {-second / 2, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::TimeSpanToString(TimeSpan(c.ticks)), c.text) << c.ticks;
    // The most negative span has no positive counterpart in 64 bits.
    EXPECT_EQ(Utils::TimeSpanToString(TimeSpan(INT64_MIN)).front(), '-');
}

// Year, month and day decide, not the time elapsed: two minutes across midnight differ, while
// almost 24 hours within one date do not. The rows that change only the year or only the month
// catch a comparison of the day number alone.
TEST(UtilsTests, IsDifferentDaysComparesCalendarDatesAsStored) {
    struct Case {
        std::optional<DateTime> a;
        DateTime b;
        bool different;
        const char* what;
    };
    const Case cases[] = {
        {std::nullopt, DateTime(2024, 3, 1), true, "no first date"},
        {DateTime(2024, 3, 1, 23, 59), DateTime(2024, 3, 2, 0, 1), true, "two minutes apart over midnight"},
        {DateTime(2024, 3, 1, 0, 0, 0), DateTime(2024, 3, 1, 23, 59, 59), false, "same date"},
        {DateTime(2023, 3, 1), DateTime(2024, 3, 1), true, "same day and month, another year"},
        {DateTime(2024, 2, 1), DateTime(2024, 3, 1), true, "same day, another month"},
        {DateTime(2024, 3, 1, 23, 0, 0, DateTimeKind::Utc),
         DateTime(2024, 3, 1, 1, 0, 0, DateTimeKind::Local), false,
         "kinds differ but no zone conversion happens"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::IsDifferentDays(c.a, c.b), c.different) << c.what;
}

// The rows defeat rounding by adding 0.5 and flooring: 4194304.5 would become 4194305 instead of
// the even 4194304. For 8388609 the sum 8388609.5 does not fit a float and would turn into
// 8388610. Positive and negative zero compare equal here, so the sign of a zero result is not
// checked.
TEST(UtilsTests, RoundSendsHalvesToTheEvenNeighbour) {
    struct Case {
        glm::vec3 in;
        glm::vec3 out;
    };
    const Case cases[] = {
        {{0.5f, 1.5f, -0.5f}, {0.0f, 2.0f, 0.0f}},
        {{2.5f, 3.5f, -2.5f}, {2.0f, 4.0f, -2.0f}},
        {{-1.5f, 0.49999997f, 1.2f}, {-2.0f, 0.0f, 1.0f}},
        {{4194304.5f, 4194305.5f, -0.7f}, {4194304.0f, 4194306.0f, -1.0f}}, // large halves
        {{8388609.0f, -8388609.0f, 0.0f}, {8388609.0f, -8388609.0f, 0.0f}}, // already whole
    };
    for (const Case& c : cases) {
        const glm::vec3 rounded = Utils::Round(c.in);
        EXPECT_EQ(rounded.x, c.out.x) << c.in.x;
        EXPECT_EQ(rounded.y, c.out.y) << c.in.y;
        EXPECT_EQ(rounded.z, c.out.z) << c.in.z;
    }
}

// The second argument is the variance, not the standard deviation: 4 means a spread of 2. Over
// 40000 samples the mean's standard error is 0.005 deviations, so the tolerance of 0.05 is ten
// times that; 5 percent on the variance is about seven standard errors.
TEST(UtilsTests, NormalDistribHasTheRequestedMeanAndVariance) {
    struct Case {
        int mean;
        float variance;
    };
    const Case cases[] = {{0, 1.0f}, {10, 4.0f}, {-3, 0.25f}};
    engine::Random::InitState(2024);
    constexpr int kSamples = 40000;
    for (const Case& c : cases) {
        // Summed in double so that rounding does not build up over the many float samples.
        double sum = 0;
        double squares = 0;
        for (int i = 0; i < kSamples; ++i) {
            const double v = Utils::NormalDistrib(c.mean, c.variance);
            ASSERT_TRUE(std::isfinite(v));
            sum += v;
            squares += v * v;
        }
        const double mean = sum / kSamples;
        // Variance as the mean of the squares minus the square of the mean.
        const double variance = squares / kSamples - mean * mean;
        EXPECT_NEAR(mean, c.mean, 0.05 * std::sqrt(c.variance)) << c.mean << " " << c.variance;
        EXPECT_NEAR(variance, c.variance, 0.05 * c.variance) << c.mean << " " << c.variance;
    }
    // With zero variance the result is exactly the mean, whatever was drawn.
    EXPECT_EQ(Utils::NormalDistrib(7, 0.0f), 7.0f);
}

TEST(UtilsTests, NormalDistribStaysFiniteWhenTheRadiusDrawIsZero) {
    // From this seed the second draw is exactly 0 (found by searching the seeds).
    constexpr std::uint32_t kZeroSecondDraw = 13360077;
    engine::Random::InitState(kZeroSecondDraw);
    engine::Random::Value();
    // Confirms the premise: if the generator's sequence ever changes, the test stops here instead
    // of passing without having met a zero.
    ASSERT_EQ(engine::Random::Value(), 0.0f);
    // Seeded again because the check above used up both draws; NormalDistrib now receives the zero
    // as its second.
    engine::Random::InitState(kZeroSecondDraw);
    const float v = Utils::NormalDistrib(0, 1.0f);
    EXPECT_TRUE(std::isfinite(v)) << v;
    for (int i = 0; i < 1000; ++i)
        EXPECT_GT(engine::Random::ValueAboveZero(), 0.0f);
}

TEST(UtilsTests, NormalDistribMakesExactlyTwoDraws) {
    // A replay depends on how many numbers each call takes from the shared generator.
    engine::Random::InitState(5);
    engine::Random::Value();
    engine::Random::Value();
    // The value that must follow two draws. If NormalDistrib took one or three numbers, the
    // generator would stand at another place and the comparison would fail.
    const float third = engine::Random::Value();
    engine::Random::InitState(5);
    Utils::NormalDistrib(0, 1.0f);
    EXPECT_EQ(engine::Random::Value(), third);
}

} // namespace
