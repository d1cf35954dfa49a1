/*
 * Converts between an instant and the wall-clock fields of a time zone, does calendar arithmetic
 * on those fields and formats them as text. In one direction the constructor settles the zone and
 * computeFields caches the fields, which the arithmetic and the formatter then read. In the other,
 * localSecondsOf folds fields into seconds as if the zone were UTC, and unixTimeOfLocal takes the
 * zone's offset out. The fields are a cache, so whatever replaces the zone must run computeFields
 * again.
 */
#include "platform/core/CalendarDate.h"

#include "platform/core/CivilDate.h"
#include "platform/core/String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Indexed by month - 1, while weekdayNames is indexed directly with 0 for Sunday. Each name has at
// least three letters, which the %b and %a conversions rely on.
constexpr const char* monthNames[] = { "January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December" };
constexpr const char* weekdayNames[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };

// Bounds that keep every sum below of 64-bit seconds far from overflow.
constexpr int64_t MaxYears = 30'000'000;
// Times 1000 this is 1e18 milliseconds, still below the int64_t limit of about 9.2e18, so
// computeFields can round to an integer.
constexpr double MaxUnixSeconds = 1e15;

int64_t clampTo(int64_t v, int64_t limit) { return std::clamp(v, -limit, limit); }

Ref<TimeZone> zoneOrLocal(Ref<TimeZone> zone) { return zone ? zone : TimeZone::localTimeZone(); }

// Seconds since 1970 of wall-clock fields, carrying out-of-range values over.
int64_t localSecondsOf(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    year = clampTo(year, MaxYears);
    month = clampTo(month, MaxYears * 12);
    // Months are made zero-based so that floor division carries both ways: month 13 gives carry 1
    // and month 1, month 0 gives carry -1 and month 12. Truncating division would lose the carry
    // for month 0.
    year += civil::floorDiv(month - 1, 12);
    month = civil::floorMod(month - 1, 12) + 1;
    year = clampTo(year, 2 * MaxYears);
    // Counts from the first of the month and adds day - 1, so days need no range check: day 0
    // lands on the last day of the month before, and day 31 of a 30-day month on the first of the
    // next.
    int64_t days = civil::daysFromCivil(year, int(month), 1) + clampTo(day, MaxYears * 366) - 1;
    return days * 86400 + clampTo(hour, MaxYears * 366 * 24) * 3600 + clampTo(minute, MaxYears * 366 * 1440) * 60
        + clampTo(second, int64_t(MaxUnixSeconds));
}

void appendNumber(std::string& out, int64_t v, int width)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(v));
    out += buffer;
}

} // namespace

CalendarDate::CalendarDate(double sinceReferenceDate, Ref<TimeZone> zone)
    : Date(sinceReferenceDate)
    , m_zone(zoneOrLocal(std::move(zone)))
{
    // Runs in the body because it needs m_zone to be set already.
    computeFields();
}

Ref<CalendarDate> CalendarDate::calendarDate()
{
    return make<CalendarDate>(Date::now()->timeIntervalSinceReferenceDate(), Ref<TimeZone>());
}

Ref<CalendarDate> CalendarDate::dateWithDate_timeZone(const Date& date, Ref<TimeZone> zone)
{
    return make<CalendarDate>(date.timeIntervalSinceReferenceDate(), std::move(zone));
}

Ref<CalendarDate> CalendarDate::dateWithTimeIntervalSince1970_timeZone(double seconds, Ref<TimeZone> zone)
{
    return make<CalendarDate>(seconds - ReferenceSince1970, std::move(zone));
}

int64_t CalendarDate::unixTimeOfLocal(const TimeZone& zone, int64_t local)
{
    // The offset depends on the instant, which is what is being sought. So the local time is first
    // looked up as if it were UTC, and the resulting guess gives a second, better offset. That one
    // is accepted only if it is also in force at the final answer.
    int first = zone.periodAtUnixTime(local).offset;
    int64_t guess = local - first;
    int second = zone.periodAtUnixTime(guess).offset;
    int64_t t = local - second;
    if (zone.periodAtUnixTime(t).offset == second)
        return t;
    // A skipped wall-clock time: read it with the offset in force before the change.
    int before = zone.periodAtUnixTime(local - std::max(first, second)).offset;
    return local - before;
}

Ref<CalendarDate> CalendarDate::dateWithYear_month_day_hour_minute_second_timeZone(
    int64_t year, int month, int day, int hour, int minute, int second, Ref<TimeZone> zone)
{
    // Resolved before use because unixTimeOfLocal needs an actual zone; the same one then goes to
    // the new date.
    zone = zoneOrLocal(std::move(zone));
    int64_t t = unixTimeOfLocal(*zone, localSecondsOf(year, month, day, hour, minute, second));
    return make<CalendarDate>(double(t) - ReferenceSince1970, std::move(zone));
}

void CalendarDate::computeFields()
{
    // Fields to the nearest millisecond, so 0.123 shows 123 whatever its
    // binary rounding.
    double unix = timeIntervalSince1970();
    // NaN would pass through clamp and has no integer value for llround, so its fields show 1970
    // instead. Infinities are caught by the clamp. The stored instant itself is left alone.
    if (std::isnan(unix))
        unix = 0;
    unix = std::clamp(unix, -MaxUnixSeconds, MaxUnixSeconds);
    int64_t totalMs = std::llround(unix * 1000.0);
    // Floor division keeps the milliseconds in 0-999 before 1970 too: -0.5 s is -500 ms, giving
    // second -1 and millisecond 500.
    int64_t whole = civil::floorDiv(totalMs, 1000);
    Fields f;
    f.millisecond = int(civil::floorMod(totalMs, 1000));
    f.unixSeconds = whole;
    f.offset = m_zone->periodAtUnixTime(whole).offset;
    int64_t local = whole + f.offset;
    // Flooring again keeps secondOfDay in 0-86399 for negative times, so -1 is 23:59:59 of the day
    // before.
    int64_t days = civil::floorDiv(local, 86400);
    int64_t secondOfDay = local - days * 86400;
    auto ymd = civil::civilFromDays(days);
    f.year = ymd.year;
    f.month = ymd.month;
    f.day = ymd.day;
    f.hour = int(secondOfDay / 3600);
    f.minute = int(secondOfDay / 60 % 60);
    f.second = int(secondOfDay % 60);
    f.weekday = civil::weekdayFromDays(days);
    f.yearDay = int(days - civil::daysFromCivil(ymd.year, 1, 1)) + 1;
    m_fields = f;
}

int64_t CalendarDate::dayOfCommonEra() const
{
    // Uses the fields as seen in the zone, so the same instant can give different day numbers in
    // two zones.
    return civil::daysFromCivil(m_fields.year, m_fields.month, m_fields.day) - civil::daysFromCivil(1, 1, 1) + 1;
}

int CalendarDate::daysInMonth(int64_t year, int month)
{
    // A month outside 1-12 answers 0 rather than carrying over.
    return month >= 1 && month <= 12 ? civil::daysInMonth(year, month) : 0;
}

void CalendarDate::setTimeZone(Ref<TimeZone> zone)
{
    m_zone = zoneOrLocal(std::move(zone));
    computeFields();
}

Ref<CalendarDate> CalendarDate::dateByAddingYears_months_days_hours_minutes_seconds(
    int64_t years, int64_t months, int64_t days, int64_t hours, int64_t minutes, int64_t seconds) const
{
    const Fields& f = m_fields;
    // Amounts are clamped before being added to the fields so that the sums cannot overflow;
    // localSecondsOf then clamps the sums. Hours, minutes and seconds also move the wall clock, so
    // adding 24 hours equals adding one day, even across a daylight-saving change.
    int64_t local = localSecondsOf(f.year + clampTo(years, MaxYears), f.month + clampTo(months, MaxYears * 12),
        f.day + clampTo(days, MaxYears * 366), f.hour + clampTo(hours, MaxYears * 366 * 24),
        f.minute + clampTo(minutes, MaxYears * 366 * 1440), f.second + clampTo(seconds, int64_t(MaxUnixSeconds)));
    int64_t t = unixTimeOfLocal(*m_zone, local);
    double unix = timeIntervalSince1970();
    double fraction = std::isfinite(unix) ? unix - std::floor(unix) : 0.0;
    auto result = make<CalendarDate>(double(t) + fraction - ReferenceSince1970, m_zone);
    // The constructor starts with the default format, so this date's own has to be carried over.
    result->m_format = m_format;
    return result;
}

std::string CalendarDate::formatUTF8(std::string_view format) const
{
    const Fields& f = m_fields;
    std::string out;
    out.reserve(format.size() + 16);
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A lone % at the end has no conversion letter and is copied as it is.
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        char conversion = format[++i];
        switch (conversion) {
        case 'Y':
            // The width includes the minus sign, so negative years get five places to keep four
            // digits: -5 becomes -0005.
            appendNumber(out, f.year, f.year < 0 ? 5 : 4);
            break;
        case 'y':
            // The floored remainder stays in 0-99 for negative years: -1 gives 99.
            appendNumber(out, civil::floorMod(f.year, 100), 2);
            break;
        case 'm':
            appendNumber(out, f.month, 2);
            break;
        case 'd':
            appendNumber(out, f.day, 2);
            break;
        case 'e':
            appendNumber(out, f.day, 1);
            break;
        case 'H':
            appendNumber(out, f.hour, 2);
            break;
        case 'I':
            // Hours 0 and 12 both show as 12, and 13 shows as 01.
            appendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 2);
            break;
        case 'p':
            out += f.hour < 12 ? "AM" : "PM";
            break;
        case 'M':
            appendNumber(out, f.minute, 2);
            break;
        case 'S':
            appendNumber(out, f.second, 2);
            break;
        case 'F':
            appendNumber(out, f.millisecond, 3);
            break;
        case 'j':
            appendNumber(out, f.yearDay, 3);
            break;
        case 'w':
            appendNumber(out, f.weekday, 1);
            break;
        case 'b':
            out.append(monthNames[f.month - 1], 3);
            break;
        case 'B':
            out += monthNames[f.month - 1];
            break;
        case 'a':
            out.append(weekdayNames[f.weekday], 3);
            break;
        case 'A':
            out += weekdayNames[f.weekday];
            break;
        case 'Z':
            // Looked up at the same whole second that gave f.offset, so %Z and %z describe the
            // same period.
            out += m_zone->periodAtUnixTime(f.unixSeconds).abbreviation;
            break;
        case 'z': {
            // The sign is written separately so both parts divide a positive number: -12600 gives
            // 3 hours and 210 % 60 = 30 minutes, written -0330.
            int a = std::abs(f.offset);
            out.push_back(f.offset < 0 ? '-' : '+');
            appendNumber(out, a / 3600, 2);
            appendNumber(out, a / 60 % 60, 2);
            break;
        }
        case '%':
            out.push_back('%');
            break;
        default:
            out.push_back('%');
            out.push_back(conversion);
            break;
        }
    }
    return out;
}

Ref<String> CalendarDate::descriptionWithCalendarFormat(std::string_view format) const
{
    return String::with(formatUTF8(format));
}

Ref<String> CalendarDate::description() const { return descriptionWithCalendarFormat(m_format); }

void CalendarDate::appendDescription(std::u16string& out, int) const
{
    // The text is appended inline, so the indent is not needed.
    out += description()->units();
}

} // namespace platform
