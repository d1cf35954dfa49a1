/*
 * Answers which UTC offset, abbreviation and daylight-saving flag hold at an instant. The queries
 * go through periodAtUnixTime, which uses a stored period for fixed zones, the C library for the
 * local zone, and parsed TZif rules for named ones. A named zone is found by checking the name,
 * looking in a process-wide cache under a mutex, then reading the file and running Rules::parse.
 * Rules searches the recorded transitions and passes later instants to the PosixZone read from the
 * file's footer. Parsing checks indexes and ordering once, and the lookups then rely on them
 * without checking again.
 */
#include "platform/core/TimeZone.h"

#include "platform/core/CivilDate.h"
#include "platform/core/Date.h"
#include "platform/core/String.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The whole of a small file, or none when it cannot be read or is larger
// than maxSize. Read in steps, so a file that claims no size (or lies about
// it) is still bounded.
std::optional<std::string> readSmallFile(const std::string& path, size_t maxSize)
{
    // O_NONBLOCK keeps a FIFO at this path from hanging the open. A directory does open for
    // reading, but the read then fails, so a name such as "America" ends as none.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Tested before appending, so the string never grows past maxSize; a file of exactly
        // maxSize bytes is accepted.
        if (n <= 0 || bytes.size() + size_t(n) > maxSize) {
            ::close(fd);
            // Only a clean end of file counts as success. A read error and an oversized file both
            // give none, never a truncated text.
            return n == 0 ? std::optional(std::move(bytes)) : std::nullopt;
        }
        bytes.append(buffer, size_t(n));
    }
}

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"): the TZif footer that
// describes every instant after the file's last transition.
struct PosixDate {
    // kind decides which fields count: day for the first two kinds, month, week and weekday for
    // the third. time applies to all three.
    enum class Kind { JulianNoLeap, ZeroBased, MonthWeekDay } kind = Kind::MonthWeekDay;
    int day = 0; // Jn: 1-365; n: 0-365
    int month = 0, week = 0, weekday = 0;
    int time = 7200; // local seconds after midnight, may be negative or > 24h
};

// Offsets are kept as seconds east of UTC, the opposite sign to the text. start is given in
// standard time and end in daylight time, the clock in force just before each change. start and
// end mean nothing while hasDst is false.
struct PosixZone {
    std::string stdAbbreviation;
    std::string dstAbbreviation;
    int stdOffset = 0; // seconds east
    int dstOffset = 0;
    bool hasDst = false;
    PosixDate start, end;

    TimeZone::Period periodAt(int64_t t) const;
};

// A cursor over text it doesn't own, so the text must outlive it. take() leaves the position alone
// when it fails, but the longer readers may stop halfway; after one of them returns false the
// parse has to be given up.
class Scanner {
public:
    explicit Scanner(std::string_view s)
        : m_s(s)
    {
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    // The NUL at the end matches no digit, letter or sign, so callers can compare without a bounds
    // check first.
    char peek() const { return atEnd() ? '\0' : m_s[m_i]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_i;
        return true;
    }
    bool number(int& out, int max)
    {
        if (!(peek() >= '0' && peek() <= '9'))
            return false;
        int v = 0;
        while (peek() >= '0' && peek() <= '9') {
            v = v * 10 + (m_s[m_i++] - '0');
            // Checked after each digit, so a long run of digits fails before it can overflow. With
            // max 59, "75" fails at its second digit.
            if (v > max)
                return false;
        }
        out = v;
        return true;
    }
    // <+03> or at least three letters.
    bool abbreviation(std::string& out)
    {
        // The bracket form allows digits and signs in a name, as in <+03>. The brackets are
        // dropped and the three-character minimum applies to what is between them.
        if (take('<')) {
            size_t close = m_s.find('>', m_i);
            if (close == std::string_view::npos)
                return false;
            out = std::string(m_s.substr(m_i, close - m_i));
            m_i = close + 1;
            return out.size() >= 3;
        }
        size_t begin = m_i;
        while (!atEnd() && ((peek() >= 'a' && peek() <= 'z') || (peek() >= 'A' && peek() <= 'Z')))
            ++m_i;
        out = std::string(m_s.substr(begin, m_i - begin));
        return out.size() >= 3;
    }
    // [+-]h[h][:mm[:ss]] in seconds; hours up to maxHours.
    bool duration(int& out, int maxHours)
    {
        bool negative = false;
        if (peek() == '+' || peek() == '-')
            negative = m_s[m_i++] == '-';
        int h = 0, m = 0, s = 0;
        if (!number(h, maxHours))
            return false;
        if (take(':')) {
            if (!number(m, 59))
                return false;
            if (take(':') && !number(s, 59))
                return false;
        }
        // The sign covers the whole duration: "-3:30" is -(10800 + 1800) = -12600, not -3 hours
        // plus 30 minutes.
        out = (h * 3600 + m * 60 + s) * (negative ? -1 : 1);
        return true;
    }

private:
    std::string_view m_s;
    size_t m_i = 0;
};

// Reads one end of a rule: "M10.5.0/3" gives month 10, week 5, weekday 0 and time 10800. Numbers
// below the valid minimum are refused here, since number() only checks the upper limit.
bool parsePosixDate(Scanner& sc, PosixDate& d)
{
    if (sc.take('M')) {
        d.kind = PosixDate::Kind::MonthWeekDay;
        if (!sc.number(d.month, 12) || d.month < 1 || !sc.take('.') || !sc.number(d.week, 5) || d.week < 1
            || !sc.take('.') || !sc.number(d.weekday, 6))
            return false;
    } else if (sc.take('J')) {
        d.kind = PosixDate::Kind::JulianNoLeap;
        if (!sc.number(d.day, 365) || d.day < 1)
            return false;
    } else {
        d.kind = PosixDate::Kind::ZeroBased;
        if (!sc.number(d.day, 365))
            return false;
    }
    // With no '/' part, time keeps its default of 7200, which is 02:00. Hours reach 167 in either
    // direction, so a rule can name a moment days away from its date.
    if (sc.take('/'))
        return sc.duration(d.time, 167);
    return true;
}

std::optional<PosixZone> parsePosixZone(std::string_view text)
{
    Scanner sc(text);
    PosixZone z;
    int west = 0;
    if (!sc.abbreviation(z.stdAbbreviation) || !sc.duration(west, 24))
        return std::nullopt;
    // POSIX counts offsets west of Greenwich as positive, so the sign is turned: "CET-1" reads as
    // -3600 and is stored as 3600.
    z.stdOffset = -west;
    if (sc.atEnd())
        return z;
    if (!sc.abbreviation(z.dstAbbreviation))
        return std::nullopt;
    z.hasDst = true;
    // Daylight time is one hour ahead unless the text gives an offset of its own. "CET-1CEST" ends
    // up with 3600 and 7200.
    z.dstOffset = z.stdOffset + 3600;
    if (sc.peek() != ',' && !sc.atEnd()) {
        if (!sc.duration(west, 24))
            return std::nullopt;
        z.dstOffset = -west;
    }
    if (sc.take(',')) {
        if (!parsePosixDate(sc, z.start) || !sc.take(',') || !parsePosixDate(sc, z.end))
            return std::nullopt;
    } else {
        // The POSIX default rule (the United States' rule since 2007).
        z.start = { PosixDate::Kind::MonthWeekDay, 0, 3, 2, 0, 7200 };
        // The values follow PosixDate's field order: kind, day, month, week, weekday, time. This
        // one is the first Sunday in November at 02:00; start is the second Sunday in March.
        z.end = { PosixDate::Kind::MonthWeekDay, 0, 11, 1, 0, 7200 };
    }
    // Leftover characters mean the rule wasn't understood, so all of it is refused.
    if (!sc.atEnd())
        return std::nullopt;
    return z;
}

// Days since 1970 of the rule's date in a year.
int64_t daysOf(const PosixDate& d, int64_t year)
{
    int64_t jan1 = civil::daysFromCivil(year, 1, 1);
    switch (d.kind) {
    case PosixDate::Kind::JulianNoLeap:
        // This form never counts 29 February, so day 60 is 1 March in each year. In a leap year
        // one day is added from there on to step over the 29th.
        return jan1 + d.day - 1 + (civil::isLeapYear(year) && d.day >= 60 ? 1 : 0);
    case PosixDate::Kind::ZeroBased:
        // Counts from zero and includes the leap day, so 59 is 29 February in a leap year and 1
        // March otherwise.
        return jan1 + d.day;
    case PosixDate::Kind::MonthWeekDay: {
        int64_t first = civil::daysFromCivil(year, d.month, 1);
        // Finds the first such weekday of the month, then adds whole weeks; the + 7 keeps the
        // remainder from being negative. For M10.5.0 in 2024, 1 October is a Tuesday: 1 + 5 + 28 =
        // 34.
        int day = 1 + (d.weekday - civil::weekdayFromDays(first) + 7) % 7 + 7 * (d.week - 1);
        // Week 5 means the last one in the month, so a day past the end moves back a week: 34
        // becomes 27 October.
        while (day > civil::daysInMonth(year, d.month))
            day -= 7;
        return first + day - 1;
    }
    }
    return jan1;
}

TimeZone::Period PosixZone::periodAt(int64_t t) const
{
    if (!hasDst)
        return { stdOffset, false, stdAbbreviation };
    // The rule repeats yearly, so the year of t is needed first. It is read off the standard-time
    // clock, with floorDiv so that instants before 1970 round down to the right day.
    int64_t year = civil::civilFromDays(civil::floorDiv(t + stdOffset, 86400)).year;
    // Local rule times become UTC by subtracting the offset in force before the change. For
    // CET-1CEST,M3.5.0,M10.5.0/3 both changes fall at 01:00 UTC: 02:00 less one hour, and 03:00
    // less two.
    int64_t startUTC = daysOf(start, year) * 86400 + start.time - stdOffset;
    int64_t endUTC = daysOf(end, year) * 86400 + end.time - dstOffset;
    // In the southern hemisphere daylight time runs across New Year, so start comes after end
    // within a year; daylight time is then everything outside the stretch from end to start. Both
    // changes take effect at their exact second.
    bool dst = startUTC < endUTC ? (t >= startUTC && t < endUTC) : !(t >= endUTC && t < startUTC);
    return dst ? TimeZone::Period { dstOffset, true, dstAbbreviation } : TimeZone::Period { stdOffset, false, stdAbbreviation };
}

std::string zoneDirectory()
{
    const char* dir = getenv("TZDIR");
    // An empty TZDIR counts as unset; otherwise paths would be built from the root directory.
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// Names as the tz database spells them; nothing that leaves the directory.
bool isPlausibleZoneName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.find("..") != std::string_view::npos)
        return false;
    // The name is joined to the zone directory as a path. This list also shuts out NUL, which
    // would cut the path short when it is handed to open.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_'
            || c == '-' || c == '+' || c == '.';
    });
}

// "+0100" style text of an offset, hours and minutes.
std::string offsetText(int seconds, bool compact)
{
    char sign = seconds < 0 ? '-' : '+';
    int a = seconds < 0 ? -seconds : seconds;
    // Seconds below a minute are left out of the text, so two offsets can share one spelling.
    int h = a / 3600, m = (a / 60) % 60;
    char buffer[16];
    if (compact) {
        // The compact form drops the leading zero and empty minutes: 3600 gives "+1" and 19800
        // gives "+5:30", where the full form gives "+0100" and "+0530".
        if (m)
            snprintf(buffer, sizeof buffer, "%c%d:%02d", sign, h, m);
        else
            snprintf(buffer, sizeof buffer, "%c%d", sign, h);
    } else {
        snprintf(buffer, sizeof buffer, "%c%02d%02d", sign, h, m);
    }
    return buffer;
}

// The name of the local zone: TZ when set, else where /etc/localtime points.
std::string localZoneName()
{
    auto afterZoneinfo = [](std::string path) {
        size_t at = path.find("zoneinfo/");
        // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Europe/Paris" becomes
        // "Europe/Paris". A path without that part is returned whole.
        return at == std::string::npos ? path : path.substr(at + 9);
    };
    if (const char* tz = getenv("TZ"); tz && *tz) {
        // POSIX allows a colon in front of the value. A value of only ":" leaves the name empty
        // and falls through to the system's setting.
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty() && name[0] == '/')
            return afterZoneinfo(name);
        if (!name.empty())
            return name;
    }
    char link[4096];
    ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
    // readlink doesn't terminate its result, so the length it returns has to be used.
    if (n > 0)
        return afterZoneinfo(std::string(link, size_t(n)));
    // Reached when /etc/localtime is not a symbolic link, for example a copied file. Only the
    // first line counts.
    if (auto text = readSmallFile("/etc/timezone", 4096)) {
        std::string line = text->substr(0, text->find('\n'));
        if (!line.empty())
            return line;
    }
    return "UTC";
}

} // namespace

// A TZif file (RFC 8536): transitions, the local time types they switch to,
// and the POSIX rule for everything after the last transition.
struct TimeZone::Rules {
    // Strictly ascending Unix times; periodAt's binary search depends on it.
    std::vector<int64_t> transitions;
    // One entry per transition, at the same position: the index in types of the period that begins
    // there. parse checks that each index is in range.
    std::vector<uint8_t> transitionTypes;
    // Never empty, because parse refuses a file with no types; periodAt relies on types[0].
    std::vector<Period> types;
    std::optional<PosixZone> footer;

    static std::unique_ptr<Rules> parse(std::string_view file);
    Period periodAt(int64_t t) const;
};

// Walks the file with one cursor, pos, so the order of reads must follow the file's layout. need()
// is asked before each header and data block, and be() reads without checking. A malformed file
// gives null, not partly filled rules.
std::unique_ptr<TimeZone::Rules> TimeZone::Rules::parse(std::string_view file)
{
    size_t pos = 0;
    auto need = [&](size_t n) { return n <= file.size() - pos; };
    auto be = [&](size_t bytes) {
        uint64_t v = 0;
        for (size_t k = 0; k < bytes; ++k)
            v = (v << 8) | uint8_t(file[pos + k]);
        pos += bytes;
        return v;
    };
    struct Header {
        char version;
        size_t isut, isstd, leap, time, type, chars;
    };
    auto header = [&]() -> std::optional<Header> {
        if (!need(44) || file.substr(pos, 4) != "TZif")
            return std::nullopt;
        Header h;
        h.version = file[pos + 4];
        // Skips the magic, the version and 15 reserved bytes. The six counts of four bytes that
        // follow complete the 44 asked for above.
        pos += 20;
        h.isut = be(4);
        h.isstd = be(4);
        h.leap = be(4);
        h.time = be(4);
        h.type = be(4);
        h.chars = be(4);
        // These limits bound the memory reserved later and keep the sums in blockSize far from
        // overflow. A type index is one byte, hence at most 256 types.
        if (h.type == 0 || h.type > 256 || h.chars == 0 || h.time > 1'000'000 || h.leap > 100'000 || h.chars > 100'000
            || h.isut > 256 || h.isstd > 256)
            return std::nullopt;
        return h;
    };
    auto blockSize = [](const Header& h, size_t timeSize) {
        // In file order: transition times, their type indexes, 6-byte type records, abbreviation
        // text, leap-second records, then two sets of one-byte flags. Times and leap records grow
        // with timeSize.
        return h.time * timeSize + h.time + h.type * 6 + h.chars + h.leap * (timeSize + 4) + h.isstd + h.isut;
    };

    auto first = header();
    if (!first)
        return nullptr;
    size_t timeSize = 4;
    Header h = *first;
    if (h.version >= '2') {
        // Skip the 32-bit block; the 64-bit one follows with its own header.
        if (!need(blockSize(h, 4)))
            return nullptr;
        pos += blockSize(h, 4);
        auto second = header();
        if (!second)
            return nullptr;
        h = *second;
        timeSize = 8;
    }
    if (!need(blockSize(h, timeSize)))
        return nullptr;

    auto rules = std::make_unique<Rules>();
    rules->transitions.reserve(h.time);
    for (size_t i = 0; i < h.time; ++i) {
        uint64_t raw = be(timeSize);
        // 32-bit times are signed, so they are narrowed first and then widened: 0x80000000 must
        // become -2147483648, not 2147483648.
        int64_t t = timeSize == 4 ? int64_t(int32_t(uint32_t(raw))) : int64_t(raw);
        if (!rules->transitions.empty() && t <= rules->transitions.back())
            return nullptr;
        rules->transitions.push_back(t);
    }
    for (size_t i = 0; i < h.time; ++i) {
        uint8_t type = uint8_t(file[pos++]);
        if (type >= h.type)
            return nullptr;
        rules->transitionTypes.push_back(type);
    }
    // Type records point into abbreviation text that follows them in the file, so they are held
    // here until that text has been reached.
    struct RawType {
        int32_t offset;
        bool dst;
        uint8_t abbreviationIndex;
    };
    std::vector<RawType> raw;
    for (size_t i = 0; i < h.type; ++i) {
        int32_t offset = int32_t(uint32_t(be(4)));
        bool dst = file[pos] != 0;
        uint8_t index = uint8_t(file[pos + 1]);
        pos += 2;
        // Offsets must lie strictly between -25 and +26 hours. The index check keeps the substr on
        // the abbreviation text below within bounds.
        if (index >= h.chars || offset < -89999 || offset > 93599)
            return nullptr;
        raw.push_back({ offset, dst, index });
    }
    std::string_view chars = file.substr(pos, h.chars);
    pos += h.chars;
    for (const auto& r : raw) {
        std::string_view rest = chars.substr(r.abbreviationIndex);
        // An abbreviation runs to the next NUL. Several types may point into the same text, even
        // into the middle of a longer name.
        rules->types.push_back({ r.offset, r.dst, std::string(rest.substr(0, rest.find('\0'))) });
    }
    // FIXME: leap-second records ("right/" zones) are skipped, not applied.
    pos += h.leap * (timeSize + 4) + h.isstd + h.isut;

    if (timeSize == 8 && pos < file.size() && file[pos] == '\n') {
        size_t end = file.find('\n', pos + 1);
        // Two newlines in a row are an empty footer, which is allowed and means no rule. A footer
        // with text that doesn't parse refuses the file.
        if (end != std::string_view::npos && end > pos + 1) {
            rules->footer = parsePosixZone(file.substr(pos + 1, end - pos - 1));
            if (!rules->footer)
                return nullptr;
        }
    }
    return rules;
}

TimeZone::Period TimeZone::Rules::periodAt(int64_t t) const
{
    // upper_bound finds the first transition later than t, so the one before it is in force. With
    // transitions at 100 and 200, t = 100 finds the second and uses the first one's type: a
    // transition's own second belongs to the new period.
    auto after = std::upper_bound(transitions.begin(), transitions.end(), t);
    if (after == transitions.begin())
        return types[0];
    // The footer takes over from the last transition on. Without one, the last transition's type
    // holds from then on.
    if (after == transitions.end() && footer)
        return footer->periodAt(t);
    return types[transitionTypes[size_t(after - transitions.begin()) - 1]];
}

TimeZone::TimeZone(Kind kind, std::string name)
    : m_kind(kind)
    , m_name(std::move(name))
{
}

// Defined at this point because destroying a zone's rules needs the complete Rules type.
TimeZone::~TimeZone() = default;

Ref<TimeZone> TimeZone::create(Kind kind, std::string name)
{
    return Ref<TimeZone>::adopt(new TimeZone(kind, std::move(name)));
}

// Built on the first call, which C++ makes thread-safe, and then shared. Asking for an offset of
// zero or the name "GMT" gives this same object.
const Ref<TimeZone>& TimeZone::GMT()
{
    static const Ref<TimeZone> zone = [] {
        auto z = create(Kind::Fixed, "GMT");
        z->m_fixed = { 0, false, "GMT" };
        return z;
    }();
    return zone;
}

const Ref<TimeZone>& TimeZone::UTC()
{
    static const Ref<TimeZone> zone = [] {
        auto z = create(Kind::Fixed, "UTC");
        z->m_fixed = { 0, false, "UTC" };
        return z;
    }();
    return zone;
}

Ref<TimeZone> TimeZone::localTimeZone()
{
    // localtime_r isn't required to read TZ itself, so this makes the C library take up the
    // current setting. The name is only a label; offsets for this kind come from localtime_r.
    tzset();
    return create(Kind::Local, localZoneName());
}

Ref<TimeZone> TimeZone::timeZoneForSecondsFromGMT(int seconds)
{
    if (seconds == 0)
        return GMT();
    // Beyond 18 hours either way there is no zone, and the result is null.
    if (seconds < -18 * 3600 || seconds > 18 * 3600)
        return {};
    // The name uses the full form and the abbreviation the compact one: 19800 gives "GMT+0530" and
    // "GMT+5:30".
    auto z = create(Kind::Fixed, "GMT" + offsetText(seconds, false));
    z->m_fixed = { seconds, false, "GMT" + offsetText(seconds, true) };
    return z;
}

Ref<TimeZone> TimeZone::timeZoneWithName(const String& name)
{
    return timeZoneWithName(name.utf8());
}

Ref<TimeZone> TimeZone::timeZoneWithName(std::string_view name)
{
    if (name == "GMT")
        return GMT();
    if (name == "UTC")
        return UTC();
    if (!isPlausibleZoneName(name))
        return {};

    static std::mutex lock;
    static std::map<std::string, Ref<TimeZone>, std::less<>> cache;
    // Held while the file is read and parsed too, so threads asking for the same name at once load
    // it once and share the zone. A slow read makes other named lookups wait.
    std::lock_guard guard(lock);
    if (auto it = cache.find(name); it != cache.end())
        return it->second;

    // Real TZif files are a few kilobytes; refuse anything absurd.
    auto bytes = readSmallFile(zoneDirectory() + "/" + std::string(name), 1 << 20);
    if (!bytes)
        return {};
    auto zone = timeZoneWithName_data(name, *bytes);
    // Failures aren't remembered, so a zone file that appears later is found on the next call.
    if (zone)
        cache.emplace(std::string(name), zone);
    return zone;
}

// Builds a zone from TZif bytes already in memory. It neither checks the name nor touches the
// cache, so two calls with the same name give separate objects.
Ref<TimeZone> TimeZone::timeZoneWithName_data(std::string_view name, std::string_view tzif)
{
    auto rules = Rules::parse(tzif);
    if (!rules)
        return {};
    auto zone = create(Kind::Database, std::string(name));
    zone->m_rules = std::move(rules);
    return zone;
}

TimeZone::Period TimeZone::periodAtUnixTime(int64_t t) const
{
    switch (m_kind) {
    case Kind::Fixed:
        return m_fixed;
    case Kind::Database:
        return m_rules->periodAt(t);
    case Kind::Local: {
        time_t tt = time_t(t);
        struct tm tm;
        // Fails when the year doesn't fit in struct tm; such instants are answered as GMT.
        if (!localtime_r(&tt, &tm))
            return { 0, false, "GMT" };
        // tm_isdst is negative when the library doesn't know, and that counts as no daylight
        // saving.
        return { int(tm.tm_gmtoff), tm.tm_isdst > 0, tm.tm_zone ? tm.tm_zone : "" };
    }
    }
    return m_fixed;
}

namespace {

int64_t unixSecondsOf(const Date& date) { return civil::clampedUnixSeconds(date.timeIntervalSince1970()); }

int64_t unixNow() { return int64_t(time(nullptr)); }

} // namespace

Ref<String> TimeZone::name() const { return String::with(m_name); }

int TimeZone::secondsFromGMTForDate(const Date& date) const { return periodAtUnixTime(unixSecondsOf(date)).offset; }

// Reads the clock on each call, so the answer can change when daylight saving begins or ends.
int TimeZone::secondsFromGMT() const { return periodAtUnixTime(unixNow()).offset; }

Ref<String> TimeZone::abbreviationForDate(const Date& date) const
{
    return String::with(periodAtUnixTime(unixSecondsOf(date)).abbreviation);
}

Ref<String> TimeZone::abbreviation() const { return String::with(periodAtUnixTime(unixNow()).abbreviation); }

bool TimeZone::isDaylightSavingTimeForDate(const Date& date) const
{
    return periodAtUnixTime(unixSecondsOf(date)).isDaylightSaving;
}

bool TimeZone::isEqual(const Object* other) const
{
    auto* zone = dynamic_cast<const TimeZone*>(other);
    if (!zone)
        return false;
    if (zone == this)
        return true;
    if (m_kind != zone->m_kind || m_name != zone->m_name)
        return false;
    // Fixed zones may share a name and still differ, because the name leaves out seconds: 3600 and
    // 3630 are both "GMT+0100". For the other kinds, kind and name decide.
    return m_kind != Kind::Fixed || m_fixed.offset == zone->m_fixed.offset;
}

// Equal zones have equal names, so the name is enough. Fixed zones that differ only in seconds
// collide, which a hash may do.
size_t TimeZone::hash() const { return std::hash<std::string>()(m_name); }

Ref<String> TimeZone::description() const
{
    // Taken once, so abbreviation and offset describe the same instant even if a change falls
    // during the call.
    Period p = periodAtUnixTime(unixNow());
    return String::with(m_name + " (" + p.abbreviation + ") offset " + std::to_string(p.offset));
}

} // namespace platform
