#pragma once
// TimeZone: the offset from GMT, daylight saving and abbreviation at any
// instant. Three kinds: a fixed offset (GMT, UTC, forSecondsFromGMT), a zone
// of the tz database read from its TZif file (timeZoneWithName), and the
// process's local zone, which asks glibc (TZ, else /etc/localtime).
// Zones are immutable; named zones are cached and shared.

#include "platform/core/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Date;
class String;

class TimeZone : public Object {
public:
    // What holds at one instant.
    struct Period {
        int offset = 0; // seconds east of GMT
        bool isDaylightSaving = false;
        std::string abbreviation;
    };

    static const Ref<TimeZone>& GMT();
    static const Ref<TimeZone>& UTC();
    // The zone glibc uses now (re-reads TZ on each call).
    static Ref<TimeZone> localTimeZone();
    static Ref<TimeZone> systemTimeZone() { return localTimeZone(); }
    // "GMT", "UTC", or a tz database name ("Europe/Paris") found under TZDIR
    // or /usr/share/zoneinfo; none for an unknown name or a damaged file.
    static Ref<TimeZone> timeZoneWithName(std::string_view name);
    static Ref<TimeZone> timeZoneWithName(const String& name);
    // A zone from the bytes of a TZif file, not cached; none when damaged.
    static Ref<TimeZone> timeZoneWithName_data(std::string_view name, std::string_view tzif);
    // A fixed offset, named "GMT+0100"; none beyond 18 hours either way.
    static Ref<TimeZone> timeZoneForSecondsFromGMT(int seconds);

    ~TimeZone() override;

    Ref<String> name() const;
    const std::string& nameUTF8() const { return m_name; }
    int secondsFromGMTForDate(const Date& date) const;
    int secondsFromGMT() const; // now
    Ref<String> abbreviationForDate(const Date& date) const;
    Ref<String> abbreviation() const; // now
    bool isDaylightSavingTimeForDate(const Date& date) const;

    // The period at a count of seconds since 1970-01-01 UTC.
    Period periodAtUnixTime(int64_t seconds) const;

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // "Europe/Paris (CET) offset 3600", for the present moment.
    Ref<String> description() const override;

private:
    struct Rules; // a parsed TZif file; defined in TimeZone.cpp
    enum class Kind { Fixed, Local, Database };
    TimeZone(Kind kind, std::string name);
    static Ref<TimeZone> create(Kind kind, std::string name);

    Kind m_kind;
    std::string m_name;
    Period m_fixed; // Kind::Fixed
    std::unique_ptr<Rules> m_rules; // Kind::Database
};

} // namespace platform
