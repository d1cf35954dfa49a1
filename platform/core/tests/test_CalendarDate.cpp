/*
 * Checks how CalendarDate turns an instant and a zone into calendar fields and back, and how it
 * adds to dates and formats them. Most results are compared as one formatted string, so a single
 * check covers date, time, offset, weekday and day of the year. Instants are counted from the
 * start of 2001 GMT, so Unix times have Date::ReferenceSince1970 subtracted first. The expected
 * offsets come from tz database rules, so the named zones must be found on the machine that runs
 * the tests.
 */
#include "platform/core/CalendarDate.h"
#include "platform/core/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace platform;

namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros work only in functions that return void; a
// missing zone is reported by name and the null reference is still returned.
Ref<TimeZone> zone(const char* name)
{
    auto z = TimeZone::timeZoneWithName(name);
    EXPECT_TRUE(z) << name;
    return z;
}

Ref<CalendarDate> gmt(double sinceReference) { return make<CalendarDate>(sinceReference, TimeZone::GMT()); }

// Weekdays count from 0 for Sunday, and the day of the year starts at 001.
std::string fields(const CalendarDate& d) { return d.formatUTF8("%Y-%m-%d %H:%M:%S %z w%w d%j"); }

} // namespace

TEST(CalendarDate, FieldsFromInstantAndZone)
{
    struct Case {
        double sinceReference;
        const char* zone;
        const char* expected; // "%Y-%m-%d %H:%M:%S %z w%w d%j"
    };
    // The distant past is 2000 Gregorian years before the reference: 5 cycles of 146097 days, or
    // 730485 days of 86400 seconds. In 1800 Paris is 9 minutes 21 seconds ahead of GMT; the time
    // shows the seconds, but %z prints whole minutes only.
    const Case cases[] = {
        { 0, "GMT", "2001-01-01 00:00:00 +0000 w1 d001" },
        { -1, "GMT", "2000-12-31 23:59:59 +0000 w0 d366" },
        { -63113904000.0, "GMT", "0001-01-01 00:00:00 +0000 w1 d001" }, // distant past, a Monday
        { 63113904000.0, "GMT", "4001-01-01 00:00:00 +0000 w1 d001" }, // distant future
        { 252423993599.0, "GMT", "9999-12-31 23:59:59 +0000 w5 d365" },
        { 1625140800 - Date::ReferenceSince1970, "Europe/Paris", "2021-07-01 14:00:00 +0200 w4 d182" },
        { 1610712000 - Date::ReferenceSince1970, "Europe/Paris", "2021-01-15 13:00:00 +0100 w5 d015" },
        { 1577836800 - Date::ReferenceSince1970, "Asia/Kolkata", "2020-01-01 05:30:00 +0530 w3 d001" },
        { -5364662400 - Date::ReferenceSince1970, "Europe/Paris", "1800-01-01 00:09:21 +0009 w3 d001" },
    };
    for (const auto& c : cases) {
        auto d = make<CalendarDate>(c.sinceReference, zone(c.zone));
        EXPECT_EQ(fields(*d), c.expected) << c.sinceReference << " " << c.zone;
    }
    auto d = make<CalendarDate>(1625140800 - Date::ReferenceSince1970, zone("Europe/Paris"));
    EXPECT_EQ(d->yearOfCommonEra(), 2021);
    EXPECT_EQ(d->monthOfYear(), 7);
    EXPECT_EQ(d->dayOfMonth(), 1);
    EXPECT_EQ(d->hourOfDay(), 14);
    EXPECT_EQ(d->minuteOfHour(), 0);
    EXPECT_EQ(d->secondOfMinute(), 0);
    EXPECT_EQ(d->dayOfWeek(), 4);
    EXPECT_EQ(d->dayOfYear(), 182);
    // The count of days starts at 1, not 0, on 0001-01-01.
    EXPECT_EQ(gmt(-63113904000.0)->dayOfCommonEra(), 1);
    // Values that no calendar can hold are clamped, never overflowing.
    EXPECT_GT(gmt(1e300)->yearOfCommonEra(), 30'000'000);
    EXPECT_LT(gmt(-1e300)->yearOfCommonEra(), -30'000'000);
    // No result is expected for NaN; the call only has to return.
    gmt(NAN)->description();
}

TEST(CalendarDate, SetTimeZoneKeepsTheInstant)
{
    auto d = gmt(1625140800 - Date::ReferenceSince1970);
    d->setTimeZone(zone("America/New_York"));
    EXPECT_EQ(fields(*d), "2021-07-01 08:00:00 -0400 w4 d182");
    EXPECT_EQ(d->timeIntervalSince1970(), 1625140800);
    // Equality looks at the instant alone: one date is in New York and the other in GMT.
    EXPECT_TRUE(d->isEqual(gmt(1625140800 - Date::ReferenceSince1970).get()));
}

// In the carrying case, month 13 of 2020 is January 2021, day 0 steps back to 31 December, hour 24
// moves on to 1 January, and second 60 makes it 00:01:00.
TEST(CalendarDate, FromComponents)
{
    auto paris = zone("Europe/Paris");
    auto d = CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2021, 7, 1, 14, 0, 0, paris);
    EXPECT_EQ(d->timeIntervalSince1970(), 1625140800);
    // Out-of-range fields carry over.
    EXPECT_EQ(fields(*CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2020, 13, 0, 24, 0, 60, TimeZone::GMT())),
        "2021-01-01 00:01:00 +0000 w5 d001");
    EXPECT_EQ(fields(*CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(1, 1, 1, 0, 0, 0, TimeZone::GMT())),
        "0001-01-01 00:00:00 +0000 w1 d001");
    // 02:30 does not exist in Paris on 2021-03-28: read with the winter offset.
    auto skipped = CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2021, 3, 28, 2, 30, 0, paris);
    // 02:30 less the winter hour is 01:30 GMT. Summer time began at 01:00 GMT, so that instant is
    // shown as 03:30.
    EXPECT_EQ(fields(*skipped), "2021-03-28 03:30:00 +0200 w0 d087");
    // 02:30 on 2021-10-31 happens twice; either reading is a valid one.
    auto repeated = CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2021, 10, 31, 2, 30, 0, paris);
    // Only the wall clock is checked, since 00:30 GMT at +0200 and 01:30 GMT at +0100 both print
    // 02:30.
    EXPECT_EQ(repeated->formatUTF8("%H:%M"), "02:30");
}

TEST(CalendarDate, AddingKeepsWallClockAndCarriesOver)
{
    auto paris = zone("Europe/Paris");
    // Noon on the day before summer time starts, so that adding a day crosses the change.
    auto base = CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2021, 3, 27, 12, 0, 0, paris);
    struct Case {
        int years, months, days, hours, minutes, seconds;
        const char* expected;
    };
    // Hours are added to the wall clock too: 24 of them land on noon again, although only 23 pass.
    // Months carry into years both ways: March plus 10 is month 13, January 2022, and March minus
    // 15 is month -12, December 2019.
    const Case cases[] = {
        { 0, 0, 1, 0, 0, 0, "2021-03-28 12:00:00 +0200 w0 d087" }, // across the change: 23 hours later
        { 0, 0, 0, 24, 0, 0, "2021-03-28 12:00:00 +0200 w0 d087" },
        { 0, 0, -1, 0, 0, 0, "2021-03-26 12:00:00 +0100 w5 d085" },
        { 0, 10, 0, 0, 0, 0, "2022-01-27 12:00:00 +0100 w4 d027" },
        { 0, -15, 0, 0, 0, 0, "2019-12-27 12:00:00 +0100 w5 d361" },
        { 1000, 0, 0, 0, 0, 0, "3021-03-27 12:00:00 +0200 w2 d086" }, // after that year's change
        { -2020, 0, 0, 0, 0, 0, "0001-03-27 12:00:00 +0009 w2 d086" }, // local mean time then
        { 0, 0, 0, 0, 90, -30, "2021-03-27 13:29:30 +0100 w6 d086" },
    };
    for (const auto& c : cases) {
        auto d = base->dateByAddingYears_months_days_hours_minutes_seconds(c.years, c.months, c.days, c.hours, c.minutes, c.seconds);
        EXPECT_EQ(fields(*d), c.expected) << c.years << " " << c.months << " " << c.days;
    }
    EXPECT_EQ(base->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 1, 0, 0, 0)->timeIntervalSince1970()
            - base->timeIntervalSince1970(),
        23 * 3600);

    auto jan31 = CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2021, 1, 31, 0, 0, 0, TimeZone::GMT());
    // The day is not cut to the length of the month: 31 February 2021 runs 3 days past the 28th,
    // to 3 March. In the leap year below it runs 2 days past the 29th.
    EXPECT_EQ(jan31->dateByAddingYears_months_days_hours_minutes_seconds(0, 1, 0, 0, 0, 0)->formatUTF8("%Y-%m-%d"), "2021-03-03");
    auto leap = CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(2024, 1, 31, 0, 0, 0, TimeZone::GMT());
    EXPECT_EQ(leap->dateByAddingYears_months_days_hours_minutes_seconds(0, 1, 0, 0, 0, 0)->formatUTF8("%Y-%m-%d"), "2024-03-02");
    // The fraction of a second stays; huge amounts are clamped, never overflowing.
    auto fractional = gmt(0.25);
    EXPECT_EQ(fractional->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 1, 0, 0, 0)->timeIntervalSinceReferenceDate(), 86400.25);
    // Opposite extremes are mixed on purpose in one call; no value is expected, only that the sum
    // and its description complete.
    fractional->dateByAddingYears_months_days_hours_minutes_seconds(INT64_MAX, INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX)->description();
}

TEST(CalendarDate, FormatsEveryConversion)
{
    auto d = make<CalendarDate>(1625140800.123 - Date::ReferenceSince1970, zone("Europe/Paris"));
    // %F gives the milliseconds and %e the day without padding. An unknown conversion such as %q
    // and a lone % at the end are copied as they stand.
    EXPECT_EQ(d->formatUTF8("%a %A %b %B %d %e %H %I %p %M %S.%F %j %w %y %Y %Z %z %% %q %"),
        "Thu Thursday Jul July 01 1 14 02 PM 00 00.123 182 4 21 2021 CEST +0200 % %q %");
    EXPECT_EQ(d->description()->utf8(), "2021-07-01 14:00:00 +0200");
    d->setCalendarFormat("%d/%m/%Y");
    EXPECT_EQ(d->description()->utf8(), "01/07/2021");
    // The format set on d passes to the date derived from it.
    EXPECT_EQ(d->dateByAddingYears_months_days_hours_minutes_seconds(0, 0, 1, 0, 0, 0)->description()->utf8(), "02/07/2021");
    EXPECT_EQ(gmt(0)->formatUTF8("%I %p %e"), "12 AM 1");
    // %y is the year modulo 100 kept non-negative: -43 gives 57, not 43.
    EXPECT_EQ(CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(-43, 3, 15, 0, 0, 0, TimeZone::GMT())->formatUTF8("%Y %y"), "-0043 57");
    EXPECT_EQ(CalendarDate::daysInMonth(2024, 2), 29);
    // A century year is a leap year only when 400 divides it, hence 28 days here and 29 in 2000.
    EXPECT_EQ(CalendarDate::daysInMonth(1900, 2), 28);
    EXPECT_EQ(CalendarDate::daysInMonth(2000, 2), 29);
}
