#include "platform/DateTime.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

constexpr uint64_t TicksMask = 0x3FFF'FFFF'FFFF'FFFFull;
constexpr uint64_t KindShift = 62;
constexpr uint64_t LocalBit = 0x8000'0000'0000'0000ull;
constexpr uint64_t AmbiguousDaylightBits = 0xC000'0000'0000'0000ull;
// One past the largest value the 62 tick bits can hold.
constexpr int64_t TicksCeiling = 0x4000'0000'0000'0000ll;
constexpr int64_t TicksPerSecond = TimeSpan::TicksPerSecond;
// Days from 0001-01-01 to 1970-01-01, and the same span in ticks.
constexpr int64_t UnixEpochDays = 719'162;
constexpr int64_t UnixEpochTicks = UnixEpochDays * TimeSpan::TicksPerDay;

int64_t FloorDiv(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (the era-based algorithm of H. Hinnant).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = FloorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

struct CivilDate {
    int year;
    int month;
    int day;
};

CivilDate CivilFromDays(int64_t days) {
    days += 719'468;
    int64_t era = FloorDiv(days, 146'097);
    int64_t dayOfEra = days - era * 146'097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    return {static_cast<int>(year), month, day};
}

CivilDate DateOf(int64_t ticks) {
    return CivilFromDays(ticks / TimeSpan::TicksPerDay - UnixEpochDays);
}

struct ZoneAt {
    int64_t offsetSeconds;
    bool daylight;
};

// The local zone's offset at a UTC instant given in seconds since 1970.
ZoneAt LocalZoneAt(int64_t utcSeconds) {
    // localtime_r is not required to notice a changed TZ; tzset makes it do so.
    tzset();
    std::time_t time = static_cast<std::time_t>(utcSeconds);
    std::tm fields{};
    if (localtime_r(&time, &fields) == nullptr) return {0, false};
    return {static_cast<int64_t>(fields.tm_gmtoff), fields.tm_isdst > 0};
}

int64_t UnixSeconds(int64_t ticks) {
    return FloorDiv(ticks - UnixEpochTicks, TicksPerSecond);
}

// The UTC offset that applies to a local wall-clock time. A time in a repeated hour has two
// offsets: standard time is meant unless `daylightOccurrence` asks for the other one. A time
// skipped by a spring-forward gap is read with the offset in force before the gap.
int64_t LocalToUtcOffsetSeconds(int64_t localTicks, bool daylightOccurrence) {
    int64_t wall = UnixSeconds(localTicks);
    // The true instant lies within a day of the wall time read as UTC; zones change their
    // offset far less often than once a day, so the offsets a day either side and at the
    // wall time itself are the only candidates.
    ZoneAt candidates[3] = {LocalZoneAt(wall - 86'400), LocalZoneAt(wall), LocalZoneAt(wall + 86'400)};
    ZoneAt valid[3];
    int validCount = 0;
    for (const ZoneAt& candidate : candidates) {
        if (LocalZoneAt(wall - candidate.offsetSeconds).offsetSeconds != candidate.offsetSeconds) continue;
        bool seen = false;
        for (int i = 0; i < validCount; ++i)
            seen = seen || valid[i].offsetSeconds == candidate.offsetSeconds;
        if (!seen) valid[validCount++] = candidate;
    }
    if (validCount == 0) return candidates[0].offsetSeconds;
    if (validCount == 1) return valid[0].offsetSeconds;
    const ZoneAt& first = valid[0];
    const ZoneAt& second = valid[1];
    const ZoneAt* standard = nullptr;
    const ZoneAt* other = nullptr;
    if (first.daylight != second.daylight) {
        standard = first.daylight ? &second : &first;
        other = first.daylight ? &first : &second;
    } else {
        // Neither or both are daylight time (a zone that moved its base offset): the first
        // occurrence, with the larger offset, is the plain reading.
        standard = first.offsetSeconds > second.offsetSeconds ? &first : &second;
        other = standard == &first ? &second : &first;
    }
    return daylightOccurrence ? other->offsetSeconds : standard->offsetSeconds;
}

int64_t Clamp(int64_t ticks) {
    if (ticks < 0) return 0;
    if (ticks > DateTime::MaxTicks) return DateTime::MaxTicks;
    return ticks;
}

} // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind) {
    if (year < 1 || year > 9999) throw std::out_of_range("DateTime: year " + std::to_string(year));
    if (month < 1 || month > 12) throw std::out_of_range("DateTime: month " + std::to_string(month));
    if (day < 1 || day > DaysInMonth(year, month))
        throw std::out_of_range("DateTime: day " + std::to_string(day) + " of month " +
                                std::to_string(month));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::out_of_range("DateTime: time of day " + std::to_string(hour) + ":" +
                                std::to_string(minute) + ":" + std::to_string(second));
    int64_t days = DaysFromCivil(year, month, day) + UnixEpochDays;
    int64_t seconds = days * 86'400 + hour * 3'600 + minute * 60 + second;
    *this = FromTicks(seconds * TicksPerSecond, kind);
}

DateTime DateTime::FromTicks(int64_t ticks, DateTimeKind kind) {
    if (ticks < 0 || ticks > MaxTicks) throw std::out_of_range("DateTime: ticks " + std::to_string(ticks));
    return DateTime(static_cast<uint64_t>(ticks) | (static_cast<uint64_t>(kind) << KindShift));
}

DateTime DateTime::UtcNow() {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    int64_t ticks =
        std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch)
            .count();
    return FromTicks(ticks + UnixEpochTicks, DateTimeKind::Utc);
}

DateTime DateTime::Now() {
    return UtcNow().ToLocalTime();
}

int64_t DateTime::Ticks() const {
    return static_cast<int64_t>(data & TicksMask);
}

DateTimeKind DateTime::Kind() const {
    if (data & LocalBit) return DateTimeKind::Local;
    return static_cast<DateTimeKind>(data >> KindShift);
}

int DateTime::Year() const {
    return DateOf(Ticks()).year;
}
int DateTime::Month() const {
    return DateOf(Ticks()).month;
}
int DateTime::Day() const {
    return DateOf(Ticks()).day;
}
int DateTime::Hour() const {
    return static_cast<int>(Ticks() / TimeSpan::TicksPerHour % 24);
}
int DateTime::Minute() const {
    return static_cast<int>(Ticks() / TimeSpan::TicksPerMinute % 60);
}
int DateTime::Second() const {
    return static_cast<int>(Ticks() / TicksPerSecond % 60);
}
int DateTime::Millisecond() const {
    return static_cast<int>(Ticks() / TimeSpan::TicksPerMillisecond % 1000);
}

DateTime DateTime::ToUniversalTime() const {
    if (Kind() == DateTimeKind::Utc) return *this;
    bool daylightOccurrence = (data & AmbiguousDaylightBits) == AmbiguousDaylightBits;
    int64_t offset = LocalToUtcOffsetSeconds(Ticks(), daylightOccurrence);
    return FromTicks(Clamp(Ticks() - offset * TicksPerSecond), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (Kind() == DateTimeKind::Local) return *this;
    int64_t offset = LocalZoneAt(UnixSeconds(Ticks())).offsetSeconds;
    int64_t local = Clamp(Ticks() + offset * TicksPerSecond);
    DateTime result = FromTicks(local, DateTimeKind::Local);
    // In a repeated hour, remember which occurrence this instant is.
    if (LocalToUtcOffsetSeconds(local, false) != offset) result.data |= AmbiguousDaylightBits;
    return result;
}

int64_t DateTime::ToBinary() const {
    if (Kind() != DateTimeKind::Local) return static_cast<int64_t>(data);
    bool daylightOccurrence = (data & AmbiguousDaylightBits) == AmbiguousDaylightBits;
    int64_t stored = Ticks() - LocalToUtcOffsetSeconds(Ticks(), daylightOccurrence) * TicksPerSecond;
    if (stored < 0) stored += TicksCeiling;
    return static_cast<int64_t>(static_cast<uint64_t>(stored) | LocalBit);
}

DateTime DateTime::FromBinary(int64_t binary) {
    uint64_t bits = static_cast<uint64_t>(binary);
    if ((bits & LocalBit) == 0) {
        if ((bits & TicksMask) > static_cast<uint64_t>(MaxTicks))
            throw std::invalid_argument("DateTime: binary form " + std::to_string(binary) +
                                        " is out of range");
        return DateTime(bits);
    }
    int64_t utc = static_cast<int64_t>(bits & TicksMask);
    // UTC ticks just below the calendar's start were wrapped into the top of the range.
    if (utc > TicksCeiling - TimeSpan::TicksPerDay) utc -= TicksCeiling;
    int64_t offset = LocalZoneAt(UnixSeconds(Clamp(utc))).offsetSeconds;
    int64_t local = utc + offset * TicksPerSecond;
    // A time of day just before the calendar's start wraps to the first day rather than failing.
    if (local < 0) local += TimeSpan::TicksPerDay;
    if (local < 0 || local > MaxTicks)
        throw std::invalid_argument("DateTime: binary form " + std::to_string(binary) + " is out of range");
    DateTime result = FromTicks(local, DateTimeKind::Local);
    if (LocalToUtcOffsetSeconds(local, false) != offset) result.data |= AmbiguousDaylightBits;
    return result;
}

TimeSpan DateTime::operator-(const DateTime& other) const {
    return TimeSpan(Ticks() - other.Ticks());
}

DateTime DateTime::operator+(TimeSpan span) const {
    if (span.Ticks() > MaxTicks - Ticks() || span.Ticks() < -Ticks())
        throw std::out_of_range("DateTime: adding the span leaves the calendar");
    return FromTicks(Ticks() + span.Ticks(), Kind());
}

DateTime DateTime::operator-(TimeSpan span) const {
    if (span.Ticks() == INT64_MIN)
        throw std::out_of_range("DateTime: subtracting the span leaves the calendar");
    return *this + TimeSpan(-span.Ticks());
}

} // namespace engine
