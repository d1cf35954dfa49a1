#pragma once
// CalendarDate: a Date seen in a time zone, with the fields of the proleptic
// Gregorian calendar and a calendar format for its description. Years are
// astronomical before the common era (year 0 is 1 BC). The instant never
// changes; setTimeZone only changes how it is seen.

#include "platform/core/Date.h"
#include "platform/core/TimeZone.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class CalendarDate : public Date {
public:
    static constexpr std::string_view DefaultCalendarFormat = "%Y-%m-%d %H:%M:%S %z";

    // A none zone means the local zone.
    CalendarDate(double sinceReferenceDate, Ref<TimeZone> zone);

    static Ref<CalendarDate> calendarDate(); // now, local zone
    static Ref<CalendarDate> dateWithDate_timeZone(const Date& date, Ref<TimeZone> zone);
    static Ref<CalendarDate> dateWithTimeIntervalSince1970_timeZone(double seconds, Ref<TimeZone> zone);
    // Fields out of range carry over (month 13 is January of the next year,
    // day 0 the last day of the month before). A wall-clock time that a
    // daylight-saving change skips is read with the offset before the change.
    static Ref<CalendarDate> dateWithYear_month_day_hour_minute_second_timeZone(
        int64_t year, int month, int day, int hour, int minute, int second, Ref<TimeZone> zone);

    int64_t yearOfCommonEra() const { return m_fields.year; }
    int monthOfYear() const { return m_fields.month; } // 1-12
    int dayOfMonth() const { return m_fields.day; } // 1-31
    int hourOfDay() const { return m_fields.hour; }
    int minuteOfHour() const { return m_fields.minute; }
    int secondOfMinute() const { return m_fields.second; }
    int millisecondOfSecond() const { return m_fields.millisecond; }
    int dayOfWeek() const { return m_fields.weekday; } // 0 = Sunday
    int dayOfYear() const { return m_fields.yearDay; } // 1-366
    int64_t dayOfCommonEra() const; // 1 for 0001-01-01
    static int daysInMonth(int64_t year, int month);

    const Ref<TimeZone>& timeZone() const { return m_zone; }
    void setTimeZone(Ref<TimeZone> zone); // none means the local zone

    // Adds to the fields in this zone, carries over as the constructor from
    // fields does (January 31 plus one month is March 3, or 2 in a leap
    // year), and keeps the wall-clock time across daylight-saving changes.
    // The fraction of the second is kept.
    Ref<CalendarDate> dateByAddingYears_months_days_hours_minutes_seconds(
        int64_t years, int64_t months, int64_t days, int64_t hours, int64_t minutes, int64_t seconds) const;

    const std::string& calendarFormat() const { return m_format; }
    void setCalendarFormat(std::string_view format) { m_format = format; }

    // Conversions: %Y year, %y two-digit year, %m month, %d day, %e day
    // without padding, %H %I hour (24 and 12), %M minute, %S second,
    // %F milliseconds, %p AM/PM, %b %B month name, %a %A weekday name,
    // %j day of the year, %w weekday number, %Z zone abbreviation,
    // %z offset as +hhmm, %% a percent sign. Anything else is copied.
    Ref<String> descriptionWithCalendarFormat(std::string_view format) const;
    std::string formatUTF8(std::string_view format) const;

    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

private:
    struct Fields {
        int64_t year = 1;
        int month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
        int weekday = 0, yearDay = 1;
        int offset = 0;
        int64_t unixSeconds = 0; // the whole second the fields show
    };
    void computeFields();
    // Seconds since 1970 of a wall-clock time in the zone.
    static int64_t unixTimeOfLocal(const TimeZone& zone, int64_t localSeconds);

    Ref<TimeZone> m_zone;
    std::string m_format { DefaultCalendarFormat };
    Fields m_fields;
};

} // namespace platform
