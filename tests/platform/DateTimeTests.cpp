/*
 * Tests calendar times counted in 100-nanosecond ticks from the first day of year 1, and the
 * signed spans between them. Values are built from fields, ticks or a 64-bit binary form and read
 * back by another route, against numbers worked out here. Conversions between local time and UTC
 * depend on the TZ variable, which belongs to the whole process, so tests that need a known zone
 * put a ScopedTimeZone on the stack before converting, and its destructor brings the old zone back
 * even when an assertion ends the test early.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

using engine::DateTime;
using engine::DateTimeKind;
using engine::TimeSpan;

namespace {

// MaxTicks is about 3.16e18 and 2^62 about 4.61e18, so a valid tick count leaves the top two bits
// of an int64_t free. The binary form keeps the kind there: bit 62 for UTC, bit 63 (the sign bit)
// for local, neither for unspecified.
constexpr int64_t LocalBit = std::numeric_limits<int64_t>::min();
constexpr int64_t UtcBit = int64_t{1} << 62;
// The same number as UtcBit, used here as a modulus: a UTC count that falls below zero is stored
// as this value plus the negative count.
constexpr int64_t TicksCeiling = int64_t{1} << 62;

// Puts the process in a POSIX time zone for one test and restores the previous one.
// POSIX zone strings need no tz database: "STD-1DST,M3.5.0,M10.5.0/3" is central Europe.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The text is copied into a string because the pointer from getenv may no longer be valid
        // once setenv changes TZ.
        if (const char* old = std::getenv("TZ")) previous = old;
        Set(zone);
    }
    ~ScopedTimeZone() {
        // A variable that was unset must be removed again, not set to an empty string, which is a
        // different state; the optional keeps the two apart.
        if (previous) {
            setenv("TZ", previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        // The C library works from its own parsed form of TZ, so a changed variable must be
        // followed by tzset. Set may be called again in the middle of a test; the saved value
        // stays that of before the constructor.
        tzset();
    }

private:
    std::optional<std::string> previous;
};

// POSIX offsets are what is added to local time to get UTC, so CET-1 means UTC+1. Summer time
// starts on the last Sunday of March at 02:00, the default hour, and ends on the last Sunday of
// October at 03:00.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

int DaysIn(int year, int month) {
    // The month counts from 1 and must lie in 1 to 12, since it indexes this table unchecked.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

TEST(DateTimeTests, DefaultIsTheFirstTickUnspecified) {
    DateTime start;
    EXPECT_EQ(start.Ticks(), 0);
    EXPECT_EQ(start.Kind(), DateTimeKind::Unspecified);
    EXPECT_EQ(start.Year(), 1);
    EXPECT_EQ(start.Month(), 1);
    EXPECT_EQ(start.Day(), 1);
}

TEST(DateTimeTests, FieldsMatchWellKnownTickCounts) {
    struct Case {
        int year, month, day, hour, minute, second;
        int64_t ticks;
    } cases[] = {
        {1, 1, 1, 0, 0, 0, 0},                          // the calendar's first tick
        {1970, 1, 1, 0, 0, 0, 621'355'968'000'000'000}, // the Unix epoch
        {2000, 1, 1, 0, 0, 0, 630'822'816'000'000'000}, // 730119 days in
        {2000, 2, 29, 0, 0, 0, 630'822'816'000'000'000 + 59 * TimeSpan::TicksPerDay}, // a 400-year leap day
        {2024, 7, 15, 13, 45, 30,
         DateTime(2024, 7, 15).Ticks() + (13 * 3600 + 45 * 60 + 30) * TimeSpan::TicksPerSecond},
        {9999, 12, 31, 23, 59, 59, DateTime::MaxTicks - 9'999'999}, // the last whole second
    };
    // Each row is checked in both directions, fields to ticks and ticks to fields, against a fixed
    // number, so an error that the constructor and the getters share can't cancel itself out. For
    // example, 1970 starts after 719162 days of 864,000,000,000 ticks each, which gives
    // 621,355,968,000,000,000.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        DateTime built(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(built.Ticks(), c.ticks);
        DateTime read = DateTime::FromTicks(c.ticks);
        EXPECT_EQ(read.Year(), c.year);
        EXPECT_EQ(read.Month(), c.month);
        EXPECT_EQ(read.Day(), c.day);
        EXPECT_EQ(read.Hour(), c.hour);
        EXPECT_EQ(read.Minute(), c.minute);
        EXPECT_EQ(read.Second(), c.second);
    }
}

// Walks every day of the calendar and checks that each one is the day after the previous,
// by the Gregorian rules written out independently here.
TEST(DateTimeTests, EveryDayOfTheCalendarFollowsThePrevious) {
    int year = 1, month = 1, day = 1;
    // The whole calendar has 3652059 days, so this is 3652058, counting from 0.
    int64_t lastDay = DateTime::MaxTicks / TimeSpan::TicksPerDay;
    for (int64_t d = 0; d <= lastDay; ++d) {
        // Reading at noon instead of midnight also shows that the time of day doesn't shift the
        // date, and noon of the last day is still below MaxTicks.
        DateTime date = DateTime::FromTicks(d * TimeSpan::TicksPerDay + 12 * TimeSpan::TicksPerHour);
        if (date.Year() != year || date.Month() != month || date.Day() != day) {
            // FAIL returns from the test, so one wrong day gives one message and not a message for
            // each of the millions of days after it.
            FAIL() << "day " << d << " reads " << date.Year() << "-" << date.Month() << "-" << date.Day()
                   << ", expected " << year << "-" << month << "-" << day;
        }
        // The length is looked up for the month just walked, before the month moves on. Thus 28
        // February 2023 becomes 29, exceeds 28 and turns into 1 March.
        if (++day > DaysIn(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // The step after the last day must land on 1 January 10000, which proves that MaxTicks lies on
    // 31 December 9999 and not in a shorter or longer calendar.
    EXPECT_EQ(year, 10000);
}

TEST(DateTimeTests, FieldsOutsideTheCalendarThrow) {
    struct Case {
        int year, month, day, hour, minute, second;
    } cases[] = {
        {0, 1, 1, 0, 0, 0},     // year before the first
        {10000, 1, 1, 0, 0, 0}, // year after the last
        {2023, 13, 1, 0, 0, 0}, // month 13
        {2023, 0, 1, 0, 0, 0},  // month 0
        {2023, 2, 29, 0, 0, 0}, // not a leap year
        {1900, 2, 29, 0, 0, 0}, // century, not a leap year
        {2023, 4, 31, 0, 0, 0}, // April has 30 days
        {2023, 1, 0, 0, 0, 0},  // day 0
        {2023, 1, 1, 24, 0, 0}, // hour 24
        {2023, 1, 1, 0, 60, 0}, // minute 60
        {2023, 1, 1, 0, 0, -1}, // negative second
    };
    for (const Case& c : cases) {
        EXPECT_THROW(DateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), std::out_of_range)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
    }
    // The counterpart of the 1900 row: a century divisible by 400 does have a 29 February, so
    // refusing every century would fail here.
    EXPECT_NO_THROW(DateTime(2000, 2, 29));
    EXPECT_THROW(DateTime::FromTicks(-1), std::out_of_range);
    EXPECT_THROW(DateTime::FromTicks(DateTime::MaxTicks + 1), std::out_of_range);
}

TEST(DateTimeTests, BinaryFormOfUtcAndUnspecifiedCarriesTicksAndKind) {
    DateTime utc(2024, 5, 6, 7, 8, 9, DateTimeKind::Utc);
    DateTime plain(2024, 5, 6, 7, 8, 9);
    // Adding the flag with OR works as a plain sum because bit 62 is clear in a valid tick count.
    EXPECT_EQ(utc.ToBinary(), utc.Ticks() | UtcBit);
    EXPECT_EQ(plain.ToBinary(), plain.Ticks());
    // The list includes both ends of the tick range, where a mask one bit too narrow or a wrong
    // bound would show. Ticks and kind are compared separately, as operator== looks at ticks
    // alone.
    for (DateTime original :
         {utc, plain, DateTime(), DateTime::FromTicks(DateTime::MaxTicks, DateTimeKind::Utc)}) {
        DateTime back = DateTime::FromBinary(original.ToBinary());
        EXPECT_EQ(back.Ticks(), original.Ticks());
        EXPECT_EQ(back.Kind(), original.Kind());
    }
}

TEST(DateTimeTests, LocalBinaryFormHoldsUtcTicksAndFollowsTheZone) {
    ScopedTimeZone zone("XXX-3"); // three hours east of UTC
    DateTime local(2024, 5, 6, 12, 0, 0, DateTimeKind::Local);
    int64_t binary = local.ToBinary();
    EXPECT_LT(binary, 0);
    // Noon at UTC+3 is stored as 09:00 UTC with the sign bit set, which is also why the number is
    // negative.
    EXPECT_EQ(binary, DateTime(2024, 5, 6, 9, 0, 0).Ticks() | LocalBit);

    // Reading adds the offset of the zone in force at that moment, so the ticks return unchanged
    // only while the zone is the one used for writing.
    DateTime same = DateTime::FromBinary(binary);
    EXPECT_EQ(same.Kind(), DateTimeKind::Local);
    EXPECT_EQ(same.Ticks(), local.Ticks());

    zone.Set("YYY+5"); // five hours west of UTC: the same instant reads 04:00
    DateTime moved = DateTime::FromBinary(binary);
    EXPECT_EQ(moved.Kind(), DateTimeKind::Local);
    EXPECT_EQ(moved.Hour(), 4);
    EXPECT_EQ(moved.Day(), 6);
}

TEST(DateTimeTests, LocalTimesNearTheCalendarStartWrapInBinaryForm) {
    ScopedTimeZone zone("XXX-3");
    // 01:00 local on the first day is 22:00 UTC of the day before the calendar.
    DateTime early(1, 1, 1, 1, 0, 0, DateTimeKind::Local);
    int64_t binary = early.ToBinary();
    // 01:00 less three hours is minus two hours, stored as 2^62 less two hours. That lies above
    // MaxTicks, so it can't be mistaken for a real time, and reading it gives minus two plus
    // three, 01:00 again.
    EXPECT_EQ(binary, (TicksCeiling - 2 * TimeSpan::TicksPerHour) | LocalBit);
    DateTime back = DateTime::FromBinary(binary);
    EXPECT_EQ(back.Ticks(), early.Ticks());
    EXPECT_EQ(back.Kind(), DateTimeKind::Local);

    // Read five hours west of UTC, 02:00 UTC on the first day falls before the calendar and
    // wraps to the evening of the first day.
    zone.Set("YYY+5");
    // 02:00 less five hours is minus three; a day is added, which gives 21:00.
    DateTime wrapped = DateTime::FromBinary((2 * TimeSpan::TicksPerHour) | LocalBit);
    EXPECT_EQ(wrapped.Day(), 1);
    EXPECT_EQ(wrapped.Hour(), 21);
}

TEST(DateTimeTests, BinaryFormsOutsideTheCalendarAreRejected) {
    // FromBinary reports a bad count as invalid_argument, while FromTicks throws out_of_range for
    // the same number.
    EXPECT_THROW(DateTime::FromBinary(DateTime::MaxTicks + 1), std::invalid_argument);
    EXPECT_THROW(DateTime::FromBinary((DateTime::MaxTicks + 1) | UtcBit), std::invalid_argument);
    ScopedTimeZone zone("XXX-3");
    // UTC ticks of the last instant read three hours later locally: past the calendar's end.
    EXPECT_THROW(DateTime::FromBinary(DateTime::MaxTicks | LocalBit), std::invalid_argument);
}

TEST(DateTimeTests, RepeatedHourKeepsEachInstantThroughLocalTimeAndBinaryForm) {
    ScopedTimeZone zone(CentralEurope);
    // On 2024-10-27 clocks go back from 03:00 summer time to 02:00 at 01:00 UTC, so 02:30
    // local happens at 00:30 UTC and again at 01:30 UTC.
    DateTime summer(2024, 10, 27, 0, 30, 0, DateTimeKind::Utc);
    DateTime winter(2024, 10, 27, 1, 30, 0, DateTimeKind::Utc);
    // Both instants read 02:30, so ticks and kind can't tell them apart. The local value has to
    // remember which of the two it came from, and the binary form has to carry that through as
    // well.
    for (DateTime instant : {summer, winter}) {
        DateTime local = instant.ToLocalTime();
        EXPECT_EQ(local.Hour(), 2);
        EXPECT_EQ(local.Minute(), 30);
        EXPECT_EQ(local.ToUniversalTime().Ticks(), instant.Ticks());
        DateTime restored = DateTime::FromBinary(local.ToBinary());
        EXPECT_EQ(restored.ToUniversalTime().Ticks(), instant.Ticks());
    }
    // A plain local 02:30 typed in on that day means standard time.
    DateTime typed(2024, 10, 27, 2, 30, 0, DateTimeKind::Local);
    // With no instant behind it, 02:30 is taken at UTC+1, which gives 01:30 UTC, the later of the
    // two.
    EXPECT_EQ(typed.ToUniversalTime().Ticks(), winter.Ticks());
}

TEST(DateTimeTests, ConversionsFollowTheZoneOffsetAcrossSeasons) {
    ScopedTimeZone zone(CentralEurope);
    struct Case {
        DateTime local;
        int utcHour;
    } cases[] = {
        {DateTime(2024, 1, 15, 12, 0, 0, DateTimeKind::Local), 11}, // winter, UTC+1
        {DateTime(2024, 7, 15, 12, 0, 0, DateTimeKind::Local), 10}, // summer, UTC+2
        {DateTime(2024, 7, 15, 12, 0, 0), 10},                      // unspecified reads as local
        {DateTime(2024, 3, 31, 2, 30, 0, DateTimeKind::Local), 1},  // skipped hour: offset before the gap
    };
    // The skipped 02:30 of 31 March is read with the offset before the change, UTC+1, so it
    // becomes 01:30 UTC and the hour is 1.
    for (const Case& c : cases) {
        DateTime utc = c.local.ToUniversalTime();
        EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
        EXPECT_EQ(utc.Hour(), c.utcHour) << c.local.Month() << "/" << c.local.Day();
    }
    // A value already of the wanted kind passes through unchanged. An unspecified one is taken as
    // the opposite of the target, so noon gives 10:00 when converted to UTC but 14:00 when
    // converted to local, and converting it there and back is no identity.
    DateTime already(2024, 7, 15, 12, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(already.ToUniversalTime().Ticks(), already.Ticks());
    EXPECT_EQ(already.ToLocalTime().Hour(), 14);
    EXPECT_EQ(DateTime(2024, 7, 15, 12, 0, 0).ToLocalTime().Hour(), 14); // unspecified reads as UTC
    DateTime local(2024, 7, 15, 12, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(local.ToLocalTime().Ticks(), local.Ticks());
}

TEST(DateTimeTests, ConversionsClampAtTheCalendarEdges) {
    ScopedTimeZone zone("XXX-3");
    // Conversions stop at the nearest end: three hours past MaxTicks stays MaxTicks, and two hours
    // before the start becomes 0. The binary form differs, as it wraps at the start and throws at
    // the end.
    EXPECT_EQ(DateTime::FromTicks(DateTime::MaxTicks, DateTimeKind::Utc).ToLocalTime().Ticks(),
              DateTime::MaxTicks);
    EXPECT_EQ(DateTime(1, 1, 1, 1, 0, 0, DateTimeKind::Local).ToUniversalTime().Ticks(), 0);
}

TEST(DateTimeTests, ArithmeticWithSpansKeepsKindAndRejectsLeavingTheCalendar) {
    DateTime start(2024, 2, 28, 23, 0, 0, DateTimeKind::Utc);
    DateTime later = start + TimeSpan::FromSeconds(2 * 3600);
    EXPECT_EQ(later.Kind(), DateTimeKind::Utc);
    // 23:00 on 28 February plus two hours crosses midnight into the leap day of 2024.
    EXPECT_EQ(later.Month(), 2);
    EXPECT_EQ(later.Day(), 29);
    EXPECT_EQ(later.Hour(), 1);
    EXPECT_EQ((later - start).TotalSeconds(), 7200.0);
    EXPECT_EQ((start - later).Ticks(), -2 * TimeSpan::TicksPerHour);
    EXPECT_EQ((later - TimeSpan::FromSeconds(7200)).Ticks(), start.Ticks());
    EXPECT_TRUE(start < later);
    EXPECT_TRUE(later > start);
    // Comparison looks at ticks only.
    EXPECT_EQ(DateTime(2024, 1, 1, 0, 0, 0, DateTimeKind::Utc),
              DateTime(2024, 1, 1, 0, 0, 0, DateTimeKind::Local));

    EXPECT_THROW(DateTime() - TimeSpan(1), std::out_of_range);
    EXPECT_THROW(DateTime::FromTicks(DateTime::MaxTicks) + TimeSpan(1), std::out_of_range);
    // Adding the largest span to tick 0 still fits an int64_t but leaves the calendar. Subtracting
    // the smallest one doesn't fit at all, nor does negating it, so the range check must come
    // before the arithmetic. Both must end in out_of_range.
    EXPECT_THROW(DateTime() + TimeSpan(std::numeric_limits<int64_t>::max()), std::out_of_range);
    EXPECT_THROW(DateTime() - TimeSpan(std::numeric_limits<int64_t>::min()), std::out_of_range);
}

TEST(DateTimeTests, SpanComponentsCarryTheSignOfTheSpan) {
    // The 8 ticks left below a millisecond must be dropped from every component.
    int64_t ticks = 3 * TimeSpan::TicksPerDay + 4 * TimeSpan::TicksPerHour + 5 * TimeSpan::TicksPerMinute +
                    6 * TimeSpan::TicksPerSecond + 7 * TimeSpan::TicksPerMillisecond + 8;
    struct Case {
        int64_t ticks;
        int sign;
    } cases[] = {{ticks, 1}, {-ticks, -1}};
    // For the negative span the parts are -3 days, -4 hours and so on, as division that truncates
    // toward zero gives them; rounding down would read -4 days and 19 hours.
    for (const Case& c : cases) {
        TimeSpan span(c.ticks);
        EXPECT_EQ(span.Days(), 3 * c.sign);
        EXPECT_EQ(span.Hours(), 4 * c.sign);
        EXPECT_EQ(span.Minutes(), 5 * c.sign);
        EXPECT_EQ(span.Seconds(), 6 * c.sign);
        EXPECT_EQ(span.Milliseconds(), 7 * c.sign);
    }
}

TEST(DateTimeTests, SpansFromSecondsTruncateAndRejectWhatDoesNotFit) {
    EXPECT_EQ(TimeSpan::FromSeconds(1.5).Ticks(), 15'000'000);
    // This is -1.5 ticks; rounding down would give -2.
    EXPECT_EQ(TimeSpan::FromSeconds(-0.00000015).Ticks(), -1); // truncated toward zero
    EXPECT_EQ(TimeSpan::FromMilliseconds(2.5).Ticks(), 25'000);
    EXPECT_EQ(TimeSpan::FromSeconds(30).TotalSeconds(), 30.0);
    EXPECT_THROW(TimeSpan::FromSeconds(std::nan("")), std::invalid_argument);
    // 1e13 seconds are 1e20 ticks, beyond the int64_t limit of about 9.2e18, so the size must be
    // checked before the double is converted.
    EXPECT_THROW(TimeSpan::FromSeconds(1e13), std::overflow_error);
    EXPECT_THROW(TimeSpan::FromSeconds(-1e13), std::overflow_error);
    EXPECT_THROW(TimeSpan(std::numeric_limits<int64_t>::max()) + TimeSpan(1), std::overflow_error);
    // The smallest int64_t has no positive counterpart, so negation must throw and not overflow.
    EXPECT_THROW(-TimeSpan(std::numeric_limits<int64_t>::min()), std::overflow_error);
    EXPECT_EQ((TimeSpan(5) - TimeSpan(7)).Ticks(), -2);
    EXPECT_LT(TimeSpan(-1), TimeSpan(0));
}

TEST(DateTimeTests, ClocksAgreeWithTheSystemClock) {
    ScopedTimeZone zone(CentralEurope);
    DateTime utc = DateTime::UtcNow();
    DateTime local = DateTime::Now();
    EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    int64_t unixSeconds = (utc.Ticks() - DateTime(1970, 1, 1).Ticks()) / TimeSpan::TicksPerSecond;
    // The clocks are read one after the other, so a minute of slack is allowed for a slow machine.
    EXPECT_LE(std::llabs(unixSeconds - static_cast<int64_t>(std::time(nullptr))), 60);
    // Subtraction looks at ticks and not at kind, so the local reading is converted first; the raw
    // difference further down is the zone offset itself.
    EXPECT_LE(std::abs((local.ToUniversalTime() - utc).TotalSeconds()), 60.0);
    // The local reading is one or two hours ahead in this zone.
    double ahead = (local - utc).TotalSeconds();
    EXPECT_GT(ahead, 3600.0 - 60);
    EXPECT_LT(ahead, 7200.0 + 60);
}
