#pragma once

#include "platform/TimeSpan.h"

#include <compare>
#include <cstdint>

namespace engine {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

// A calendar date and time of day in 100-nanosecond ticks since 0001-01-01 00:00:00 (proleptic
// Gregorian), from 0001-01-01 to 9999-12-31 23:59:59.9999999, tagged with whether it is UTC, local
// or unspecified. Local conversions use the system time zone and honour a changed TZ.
// Comparisons and differences look at the ticks only, never at the kind.
class DateTime {
public:
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;

    // 0001-01-01 00:00:00, unspecified.
    DateTime() = default;
    // Throws std::out_of_range for a field outside the calendar (month 13, 30 February, hour 24).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);

    // Throws std::out_of_range unless 0 <= ticks <= MaxTicks.
    static DateTime FromTicks(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    static DateTime Now();
    static DateTime UtcNow();

    int64_t Ticks() const;
    DateTimeKind Kind() const;
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    // A UTC time is returned as it is; local and unspecified times are read as local.
    // Results beyond the calendar are clamped to its first or last tick.
    DateTime ToUniversalTime() const;
    // A local time is returned as it is; UTC and unspecified times are read as UTC.
    DateTime ToLocalTime() const;

    // The 64-bit form that survives a trip through storage: the low 62 bits hold the ticks and
    // the top two bits the kind (0 unspecified, 1 UTC, 2 local). A local time is stored as its
    // UTC ticks (so it reads back at the same instant in another time zone); a UTC instant just
    // before the calendar's start wraps into the top of the 62-bit range. Local forms are negative.
    int64_t ToBinary() const;
    // Rebuilds a date-time from ToBinary's form; a local time comes back converted to the
    // current local zone. Throws std::invalid_argument when the ticks lie outside the calendar.
    static DateTime FromBinary(int64_t binary);

    TimeSpan operator-(const DateTime& other) const;
    // Keep the kind; throw std::out_of_range when the result leaves the calendar.
    DateTime operator+(TimeSpan span) const;
    DateTime operator-(TimeSpan span) const;

    bool operator==(const DateTime& other) const { return Ticks() == other.Ticks(); }
    std::strong_ordering operator<=>(const DateTime& other) const { return Ticks() <=> other.Ticks(); }

private:
    explicit DateTime(uint64_t data) : data(data) {}

    // Ticks in the low 62 bits; kind in the top two. The fourth kind value is a local time in a
    // repeated hour (clocks set back) that means the occurrence a plain local time would not:
    // without it, converting such a time back to UTC could land an hour off the instant it
    // came from.
    uint64_t data = 0;
};

} // namespace engine
