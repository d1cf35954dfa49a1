#pragma once
// Proleptic Gregorian calendar arithmetic on day numbers counted from
// 1970-01-01, for TimeZone and CalendarDate. Years are astronomical (year 0
// is 1 BC). Exact for any day number that fits in 64 bits divided by 400
// years, far beyond the range dates are clamped to.

#include <cstdint>

namespace platform::civil {

struct YearMonthDay {
    int64_t year;
    int month; // 1-12
    int day; // 1-31
};

constexpr int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

constexpr int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

constexpr bool isLeapYear(int64_t y) { return floorMod(y, 4) == 0 && (floorMod(y, 100) != 0 || floorMod(y, 400) == 0); }

constexpr int daysInMonth(int64_t year, int month)
{
    constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a date (month 1-12, day 1-31).
constexpr int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    int64_t era = floorDiv(y, 400);
    int64_t yoe = y - era * 400; // [0, 399]
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1; // [0, 365]
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy; // [0, 146096]
    return era * 146097 + doe - 719468;
}

constexpr YearMonthDay civilFromDays(int64_t z)
{
    z += 719468;
    int64_t era = floorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = int(doy - (153 * mp + 2) / 5 + 1);
    int m = int(mp < 10 ? mp + 3 : mp - 9);
    return { era * 400 + yoe + (m <= 2), m, d };
}

// 0 for Sunday to 6 for Saturday; 1970-01-01 was a Thursday.
constexpr int weekdayFromDays(int64_t z) { return int(floorMod(z + 4, 7)); }

// Whole seconds since 1970 at or before a time given as seconds since 1970,
// clamped to about +-30 million years (NaN is 0) so that no arithmetic on it
// can overflow.
inline int64_t clampedUnixSeconds(double seconds)
{
    constexpr double limit = 1e15;
    if (!(seconds == seconds))
        return 0;
    if (seconds > limit)
        return int64_t(limit);
    if (seconds < -limit)
        return -int64_t(limit);
    int64_t whole = int64_t(seconds);
    return double(whole) > seconds ? whole - 1 : whole;
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2001, 1, 1) == 11323);
static_assert(civilFromDays(-719162).year == 1); // 0001-01-01

} // namespace platform::civil
