/*
 * Checks month lengths and the weekday of a month's first day on dates built at a fixed offset of
 * zero, which keeps the machine's own time zone out of the results.
 */
#include "bootstrap/CalendarDateAdditions.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace QuoinObj;

namespace {

Ref<CalendarDate> day(int year, int month, int dayOfMonth, int hour = 12)
{
    return CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(year, month, dayOfMonth, hour, 30, 0, TimeZone::timeZoneForSecondsFromGMT(0));
}

} // namespace

TEST(CalendarDateAdditions, DaysInMonthWithTheGregorianLeapRule)
{
    // Centuries are the telling cases: 1900 and 2100 are not divisible by 400 and have 28 days in
    // February, while 2000 and 2400 have 29.
    struct Case {
        int year, month, days;
    } cases[] = {
        { 2000, 2, 29 }, { 2004, 2, 29 }, { 1900, 2, 28 }, { 2100, 2, 28 }, { 2007, 2, 28 }, { 2400, 2, 29 },
        { 2007, 4, 30 }, { 2007, 12, 31 }, { 2007, 1, 31 }, { 2008, 6, 30 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberOfDaysInMonth(*day(c.year, c.month, 1)), c.days) << c.year << "-" << c.month;
        // The last day at 23:30 must still count as part of its own month.
        EXPECT_EQ(numberOfDaysInMonth(*day(c.year, c.month, c.days, 23)), c.days) << c.year << "-" << c.month << " last day";
    }
}

TEST(CalendarDateAdditions, WeekdayOfTheFirst)
{
    // 1 January 2007 was a Monday, 1 February 2007 a Thursday.
    for (int d = 1; d <= 31; ++d)
        EXPECT_EQ(firstOfMonthWeekday(*day(2007, 1, d, d % 24)), 1) << "January " << d;
    for (int d = 1; d <= 28; ++d)
        EXPECT_EQ(firstOfMonthWeekday(*day(2007, 2, d)), 4) << "February " << d;
    // Weekdays count from Monday as 1, so 3 is a Wednesday.
    EXPECT_EQ(firstOfMonthWeekday(*day(2000, 3, 31)), 3) << "1 March 2000, after a 29-day February";
}
