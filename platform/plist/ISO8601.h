#pragma once
// Dates of the XML form: "2001-01-01T00:00:00Z", always UTC, whole seconds.

#include <optional>
#include <string>
#include <string_view>

namespace platform::iso8601 {

// Seconds since 2001-01-01 UTC. Accepts YYYY-MM-DDTHH:MM:SS with an
// optional fraction, then Z; nothing else.
std::optional<double> parse(std::string_view text);

// Whole seconds, rounded down; times beyond the calendar's range clamp.
void format(double sinceReferenceDate, std::string& out);

} // namespace platform::iso8601
