#pragma once
// QuoinObj calendar-date operations: the month a date lies in.

#include "platform/core/CalendarDate.h"

namespace QuoinObj {

/// 28 to 31, with the Gregorian leap-year rule.
int32_t numberOfDaysInMonth(const platform::CalendarDate& self);
/// The weekday of the first of the month, 0 for Sunday to 6 for Saturday.
int32_t firstOfMonthWeekday(const platform::CalendarDate& self);

} // namespace QuoinObj
