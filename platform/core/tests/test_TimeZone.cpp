/*
 * Checks time zones built from the system's tz database, from fixed offsets, from raw TZif bytes
 * and from the TZ environment variable. Lookups take a moment in Unix seconds and are compared by
 * offset, abbreviation and daylight saving flag. The damage tests read the Paris file, alter
 * copies of it in memory and pass them to the parser. Tests that use named zones need the database
 * installed, and those that change TZ go through a scope guard that restores it.
 */
#include "platform/core/Date.h"
#include "platform/core/String.h"
#include "platform/core/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace platform;

namespace {

Ref<Date> unixDate(double seconds) { return Date::withTimeIntervalSince1970(seconds); }

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string readZoneFile(const char* name)
{
    std::ifstream in(std::string("/usr/share/zoneinfo/") + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Sets TZ for one scope and puts the old value back.
class ScopedTZ {
public:
    // The old value is copied before setenv runs, since the pointer from getenv may not stay valid
    // after the change. tzset makes the C library read TZ again. The environment belongs to the
    // whole process, so no other thread should be using it meanwhile.
    explicit ScopedTZ(const char* value)
    {
        if (const char* old = getenv("TZ"))
            m_old = old;
        setenv("TZ", value, 1);
        tzset();
    }
    ~ScopedTZ()
    {
        // A variable that was unset is removed again, because an empty TZ is not the same as none.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> m_old;
};

} // namespace

TEST(TimeZone, DatabaseZonesGiveOffsetAbbreviationAndDaylightSaving)
{
    struct Case {
        const char* zone;
        double unix;
        int offset;
        const char* abbreviation;
        bool dst;
    };
    // Expected values from the same tz database read independently.
    const Case cases[] = {
        { "Europe/Paris", 1625140800, 7200, "CEST", true },
        { "Europe/Paris", 1610712000, 3600, "CET", false },
        { "Europe/Paris", 4118126400, 7200, "CEST", true }, // 2100: the file's closing rule
        { "Europe/Paris", -5364662400, 561, "LMT", false }, // 1800: before the first transition
        { "Australia/Sydney", 4103654400, 39600, "AEDT", true }, // southern summer spans the new year
        { "Australia/Sydney", 4119292800, 36000, "AEST", false },
        { "America/New_York", 1710054000, -14400, "EDT", true }, // the first second of summer time
        { "America/New_York", 1710053999, -18000, "EST", false },
        { "Asia/Kolkata", 1577836800, 19800, "IST", false },
        { "America/Sao_Paulo", 4102444800, -10800, "-03", false },
    };
    for (const auto& c : cases) {
        auto zone = TimeZone::timeZoneWithName(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        auto date = unixDate(c.unix);
        EXPECT_EQ(zone->secondsFromGMTForDate(*date), c.offset) << c.zone << " " << c.unix;
        EXPECT_EQ(zone->abbreviationForDate(*date)->utf8(), c.abbreviation) << c.zone << " " << c.unix;
        EXPECT_EQ(zone->isDaylightSavingTimeForDate(*date), c.dst) << c.zone << " " << c.unix;
        EXPECT_EQ(zone->name()->utf8(), c.zone);
    }
    EXPECT_EQ(TimeZone::timeZoneWithName("Europe/Paris"), TimeZone::timeZoneWithName(*S("Europe/Paris"))); // cached
}

TEST(TimeZone, FixedZones)
{
    auto big = unixDate(1e300); // clamped, never overflowing
    EXPECT_EQ(TimeZone::GMT()->name()->utf8(), "GMT");
    EXPECT_EQ(TimeZone::GMT()->abbreviationForDate(*big)->utf8(), "GMT");
    EXPECT_EQ(TimeZone::GMT()->secondsFromGMTForDate(*Date::distantPast()), 0);
    EXPECT_EQ(TimeZone::timeZoneWithName("UTC")->abbreviation()->utf8(), "UTC");
    EXPECT_EQ(TimeZone::timeZoneWithName("GMT"), TimeZone::GMT());

    // The name pads hours and minutes to two digits each, while the abbreviation drops the leading
    // zero and leaves out zero minutes.
    auto plusOne = TimeZone::timeZoneForSecondsFromGMT(3600);
    ASSERT_TRUE(plusOne);
    EXPECT_EQ(plusOne->name()->utf8(), "GMT+0100");
    EXPECT_EQ(plusOne->abbreviation()->utf8(), "GMT+1");
    EXPECT_EQ(plusOne->secondsFromGMT(), 3600);
    // -19800 seconds is minus 5 hours 30 minutes. The sign applies to the whole offset, so the
    // minutes are still printed as a plain 30.
    EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(-(5 * 3600 + 1800))->name()->utf8(), "GMT-0530");
    EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(-(5 * 3600 + 1800))->abbreviation()->utf8(), "GMT-5:30");
    // An offset out of range gives none and is not clamped.
    EXPECT_FALSE(TimeZone::timeZoneForSecondsFromGMT(19 * 3600));
    EXPECT_TRUE(plusOne->isEqual(TimeZone::timeZoneForSecondsFromGMT(3600).get()));
    EXPECT_FALSE(plusOne->isEqual(TimeZone::GMT().get()));
}

TEST(TimeZone, UnknownOrUnsafeNamesGiveNone)
{
    // "Europe/../Europe/Paris" would lead to a real file and is still refused. The list also has a
    // directory, a database file that is not a zone, and a valid name with a newline added.
    for (const char* name : { "", "Nowhere/Atlantis", "../../etc/passwd", "/etc/localtime", "Europe/../Europe/Paris",
             "zone.tab", "Europe/Paris\n", "Europe" })
        EXPECT_FALSE(TimeZone::timeZoneWithName(name)) << name;
}

TEST(TimeZone, DamagedTZifDataGivesNoneWithoutCrashing)
{
    std::string paris = readZoneFile("Europe/Paris");
    ASSERT_GT(paris.size(), 100u);
    // The intact bytes must be accepted first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(TimeZone::timeZoneWithName_data("x", paris));
    // Every truncation inside the header or transition tables fails cleanly;
    // none of them may read past the end.
    for (size_t length = 0; length < paris.size(); length += 7)
        TimeZone::timeZoneWithName_data("x", std::string_view(paris).substr(0, length));
    // 40 bytes is less than the 44-byte TZif header.
    EXPECT_FALSE(TimeZone::timeZoneWithName_data("x", std::string_view(paris).substr(0, 40)));
    EXPECT_FALSE(TimeZone::timeZoneWithName_data("x", std::string_view(paris).substr(0, 600)));
    // Absurd counts in the header are refused before anything is read.
    std::string huge = paris;
    // Counts are stored big-endian, so this byte alone raises the number of transitions above two
    // billion.
    huge[32] = '\x7F'; // the high byte of the transition count
    EXPECT_FALSE(TimeZone::timeZoneWithName_data("x", huge));
    // Any one byte spoiled: either refused or a zone that answers lookups.
    for (size_t i = 0; i < paris.size(); ++i) {
        std::string spoiled = paris;
        spoiled[i] = '\xFF';
        if (auto zone = TimeZone::timeZoneWithName_data("x", spoiled)) {
            zone->periodAtUnixTime(-1'000'000'000'000);
            zone->periodAtUnixTime(1'000'000'000'000);
        }
    }
    // A damaged closing rule.
    std::string badFooter = paris;
    size_t footer = badFooter.rfind("CET-1");
    // If the search failed, npos + 3 would wrap round to 2 and the header would be altered instead
    // of the rule.
    ASSERT_NE(footer, std::string::npos);
    // Turns "CET-1" into "CET#1", which leaves the zone name without a valid offset.
    badFooter[footer + 3] = '#';
    EXPECT_FALSE(TimeZone::timeZoneWithName_data("x", badFooter));
}

TEST(TimeZone, LocalZoneFollowsTZ)
{
    {
        // The inner blocks restore TZ before the next value is set. The second block gets a
        // different zone, so localTimeZone must notice the change within one process.
        ScopedTZ tz("Europe/Paris");
        auto local = TimeZone::localTimeZone();
        EXPECT_EQ(local->name()->utf8(), "Europe/Paris");
        EXPECT_EQ(local->secondsFromGMTForDate(*unixDate(1625140800)), 7200);
        EXPECT_EQ(local->abbreviationForDate(*unixDate(1610712000))->utf8(), "CET");
        EXPECT_TRUE(local->isDaylightSavingTimeForDate(*unixDate(1625140800)));
    }
    {
        // A POSIX rule in place of a database name. Its offsets count westwards, so EST5 means
        // -18000 seconds, and the change falls on the same second as in the New York rows above.
        ScopedTZ tz("EST5EDT,M3.2.0,M11.1.0");
        auto local = TimeZone::localTimeZone();
        EXPECT_EQ(local->secondsFromGMTForDate(*unixDate(1710054000)), -14400);
        EXPECT_EQ(local->secondsFromGMTForDate(*unixDate(1710053999)), -18000);
    }
}
