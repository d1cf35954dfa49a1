#include "bootstrap/CalendarDateAdditions.h"

namespace QuoinObj {

namespace {

constexpr int32_t _daysPerMonth[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

// Every fourth year, except century years that 400 does not divide: 1900
// and 2100 are common years, 2000 is a leap year.
bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

int32_t numberOfDaysInMonth(const platform::CalendarDate& self)
{
    int month = self.monthOfYear();
    int32_t days = _daysPerMonth[month - 1];
    if (month == 2 && isLeapYear(self.yearOfCommonEra()))
        ++days;
    return days;
}

int32_t firstOfMonthWeekday(const platform::CalendarDate& self)
{
    auto first = self.dateByAddingYears_months_days_hours_minutes_seconds(0, 0, -(self.dayOfMonth() - 1), 0, 0, 0);
    return first->dayOfWeek();
}

} // namespace QuoinObj
