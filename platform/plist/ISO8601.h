#pragma once
// Dates of the XML form: "2001-01-01T00:00:00Z", always UTC, whole seconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::iso8601 {

// The years the form holds: four digits, none before the common era.
constexpr int64_t MinYear = 1;
constexpr int64_t MaxYear = 9999;

// Seconds since 2001-01-01 UTC. Accepts YYYY-MM-DDTHH:MM:SS with an
// optional fraction, then Z; nothing else, but for the years outside the
// four digits that earlier versions wrote ("10000-01-01T00:00:00Z").
std::optional<double> parse(std::string_view text);

// Whole seconds, rounded down. false, with nothing written, for a time
// whose year in UTC is outside MinYear to MaxYear (or NaN).
bool format(double sinceReferenceDate, std::string& out);

// The year in UTC of a time (clamped far beyond the form's range).
int64_t yearOf(double sinceReferenceDate);

} // namespace platform::iso8601
