/*
 * Stores an instant as one double and compares, hashes and prints it. Printing turns the seconds
 * into a UTC calendar date with whole-number arithmetic.
 */
#include "platform/core/Date.h"

#include "platform/core/String.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

namespace platform {

Ref<Date> Date::now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return withTimeIntervalSince1970(double(ts.tv_sec) + double(ts.tv_nsec) / 1e9);
}

// 0001-01-01 00:00:00 UTC and 4001-01-01 00:00:00 UTC.
Ref<Date> Date::distantPast() { return make<Date>(-63113904000.0); }
// Both ends lie 2000 years from the reference date: five 400-year cycles of 146097 days, times
// 86400 seconds.
Ref<Date> Date::distantFuture() { return make<Date>(63113904000.0); }

int Date::compare(const Date& other) const
{
    return m_sinceReference < other.m_sinceReference ? OrderedAscending : m_sinceReference > other.m_sinceReference ? OrderedDescending : OrderedSame;
}

Ref<Date> Date::laterDate(const Ref<Date>& other) const
{
    // A null or equal date gives this one.
    if (other && other->m_sinceReference > m_sinceReference)
        return other;
    return Ref<Date>(const_cast<Date*>(this));
}

bool Date::isEqual(const Object* other) const
{
    auto* d = dynamic_cast<const Date*>(other);
    return d && d->m_sinceReference == m_sinceReference;
}

size_t Date::hash() const { return std::hash<double>()(m_sinceReference); }

Ref<String> Date::description() const
{
    std::u16string out;
    appendDescription(out, 0);
    return String::fromUTF16(std::move(out));
}

void Date::appendDescription(std::u16string& out, int) const
{
    // Civil date from days since 1970 (proleptic Gregorian), valid far beyond time_t's comfort.
    double secs = std::floor(timeIntervalSince1970());
    int64_t s = int64_t(secs);
    // Rounds down, also before 1970: s = -1 gives day -1 and rem 86399, which prints as 23:59:59
    // on 1969-12-31.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    int64_t rem = s - days * 86400;
    // Counts days from 0000-03-01, so that a leap day ends its year. For 2001-01-01, days is
    // 11323, z 730791, era 5, doe 306, yoe 0 and mp 10, giving day 1, month 1 and, after the step
    // for January and February, year 2001.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp + (mp < 10 ? 3 : -9);
    y += (m <= 2);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000", (long long)y, (long long)m, (long long)d, (long long)(rem / 3600),
        (long long)(rem / 60 % 60), (long long)(rem % 60));
    for (const char* p = buf; *p; ++p)
        out.push_back(char16_t(*p));
}

} // namespace platform
