/*
 * Converts between XML date text and seconds since 2001-01-01 UTC, going through days and seconds
 * since 1970 with the helpers in civil. Reading accepts more than writing produces: fractions and
 * years beyond four digits are read, but format writes neither.
 */
#include "platform/plist/ISO8601.h"

#include "platform/core/CivilDate.h"
#include "platform/core/Date.h"

#include <cstdio>

namespace platform::iso8601 {

// Takes exactly n digits, with no sign or space, and leaves out alone on failure. The bounds check
// lets callers pass any position.
static bool digits(std::string_view s, size_t at, size_t n, int& out)
{
    if (at + n > s.size())
        return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

std::optional<double> parse(std::string_view s)
{
    // The year has four digits; earlier versions wrote the years beyond them
    // as they came ("10000", "-001"), which are read too.
    size_t o = s.size() > 0 && s[0] == '-' ? 1 : 0;
    size_t yearEnd = o;
    while (yearEnd < s.size() && yearEnd < o + 8 && s[yearEnd] >= '0' && s[yearEnd] <= '9')
        ++yearEnd;
    // Also keeps yearEnd - 4 below from wrapping under zero.
    if (yearEnd < 4 || yearEnd == o)
        return std::nullopt;
    int64_t y = 0;
    for (size_t i = o; i < yearEnd; ++i)
        y = y * 10 + (s[i] - '0');
    if (o)
        y = -y;
    // Puts the separators at fixed positions for any year length: "10000-01-01T" becomes
    // "0000-01-01T", the true year being already in y.
    s.remove_prefix(yearEnd - 4); // the rest as after a four-digit year
    int mo, d, h, mi, sec;
    // Twenty characters is the shortest full form, so the indexing up to s[19] stays inside the
    // text.
    if (s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d) || s[10] != 'T'
        || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    // The month is checked before daysInMonth gets it. A second of 60 is let through for leap
    // seconds and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > civil::daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    size_t i = 19;
    double fraction = 0;
    if (s[i] == '.') {
        double scale = 0.1;
        size_t start = ++i;
        // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            fraction += (s[i] - '0') * scale;
        if (i == start)
            return std::nullopt;
    }
    // The length test comes first, so s[i] is not read when the text ends without a Z.
    if (i + 1 != s.size() || s[i] != 'Z')
        return std::nullopt;
    int64_t days = civil::daysFromCivil(y, mo, d);
    double unix = double(days * 86400 + h * 3600 + mi * 60 + sec) + fraction;
    return unix - Date::ReferenceSince1970;
}

bool format(double sinceReferenceDate, std::string& out)
{
    // Only NaN differs from itself.
    if (!(sinceReferenceDate == sinceReferenceDate))
        return false;
    int64_t t = civil::clampedUnixSeconds(sinceReferenceDate + Date::ReferenceSince1970);
    // Floor division keeps rest within 0 to 86399 before 1970 too: t = -1 gives day -1 and
    // 23:59:59, where plain division would give day 0 and a negative time.
    int64_t days = civil::floorDiv(t, 86400);
    int64_t rest = t - days * 86400;
    auto ymd = civil::civilFromDays(days);
    // Checked before anything is appended; it also ensures that %04d yields exactly four digits.
    if (ymd.year < MinYear || ymd.year > MaxYear)
        return false;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", int(ymd.year), ymd.month, ymd.day, int(rest / 3600),
        int(rest / 60 % 60), int(rest % 60));
    out.append(buf, size_t(n));
    return true;
}

// Takes the same steps as format but without the range check, so it also gives the year of a time
// that format refuses.
int64_t yearOf(double sinceReferenceDate)
{
    int64_t t = civil::clampedUnixSeconds(sinceReferenceDate + Date::ReferenceSince1970);
    return civil::civilFromDays(civil::floorDiv(t, 86400)).year;
}

} // namespace platform::iso8601
