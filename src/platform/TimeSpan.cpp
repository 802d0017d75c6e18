/*
 * Converts floating-point durations to whole 64-bit ticks and back, splits a span into days down
 * to milliseconds, and does checked arithmetic. Both factories go through FromScaled, which holds
 * the range checks, so they reject the same inputs. Sums, differences and negations test for
 * overflow before a TimeSpan is built, so a result does not wrap around.
 */
#include "platform/TimeSpan.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace engine {
namespace {

TimeSpan FromScaled(double value, int64_t ticksPerUnit) {
    if (std::isnan(value)) throw std::invalid_argument("TimeSpan: the duration is not a number");
    double ticks = std::trunc(value * static_cast<double>(ticksPerUnit));
    // 2^63 is exactly representable as a double while INT64_MAX is not, so compare against
    // the power of two: anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Infinities survive the truncation and are caught here. -2^63 itself passes, being the
    // smallest int64_t. The test has to come before the cast, which is undefined for a value out
    // of range.
    if (ticks >= limit || ticks < -limit) throw std::overflow_error("TimeSpan: the duration is too long");
    return TimeSpan(static_cast<int64_t>(ticks));
}

} // namespace

TimeSpan TimeSpan::FromSeconds(double seconds) {
    return FromScaled(seconds, TicksPerSecond);
}

TimeSpan TimeSpan::FromMilliseconds(double milliseconds) {
    return FromScaled(milliseconds, TicksPerMillisecond);
}

int TimeSpan::Days() const {
    return static_cast<int>(ticks / TicksPerDay);
}
int TimeSpan::Hours() const {
    return static_cast<int>(ticks / TicksPerHour % 24);
}
// Integer division and % both truncate toward zero: -90 s is -900,000,000 ticks, so Minutes()
// gives -1 and Seconds() gives -30.
int TimeSpan::Minutes() const {
    return static_cast<int>(ticks / TicksPerMinute % 60);
}
int TimeSpan::Seconds() const {
    return static_cast<int>(ticks / TicksPerSecond % 60);
}
int TimeSpan::Milliseconds() const {
    return static_cast<int>(ticks / TicksPerMillisecond % 1000);
}

double TimeSpan::TotalSeconds() const {
    return static_cast<double>(ticks) / static_cast<double>(TicksPerSecond);
}

double TimeSpan::TotalMilliseconds() const {
    return static_cast<double>(ticks) / static_cast<double>(TicksPerMillisecond);
}

TimeSpan TimeSpan::operator+(TimeSpan other) const {
    int64_t sum = 0;
    if (__builtin_add_overflow(ticks, other.ticks, &sum))
        throw std::overflow_error("TimeSpan: sum overflows");
    return TimeSpan(sum);
}

TimeSpan TimeSpan::operator-(TimeSpan other) const {
    int64_t difference = 0;
    if (__builtin_sub_overflow(ticks, other.ticks, &difference))
        throw std::overflow_error("TimeSpan: difference overflows");
    return TimeSpan(difference);
}

TimeSpan TimeSpan::operator-() const {
    // The smallest int64_t has no positive counterpart, so -ticks would overflow.
    if (ticks == std::numeric_limits<int64_t>::min())
        throw std::overflow_error("TimeSpan: negation overflows");
    return TimeSpan(-ticks);
}

} // namespace engine
