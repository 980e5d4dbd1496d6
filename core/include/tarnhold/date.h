#pragma once
// Points in time as stored in the layouts file and the sync documents.
//
// Microseconds keep sub-second precision in memory without overflowing on far dates from peers; the file
// format writes whole seconds in UTC ("2025-03-01T09:30:00Z").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnhold {

using Date = std::chrono::sys_time<std::chrono::microseconds>;

namespace date {

// Whole-second UTC ISO 8601 with "Z". Nullopt for a date outside the years 0000-9999.
std::optional<std::string> formatISO8601(Date d);

// Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction and a zone of "Z" or "+HH:MM"/"-HH:MM".
// Nullopt for anything else, including a date whose UTC form leaves the years 0000-9999.
std::optional<Date> parseISO8601(std::string_view s);

// Builds a date from UTC calendar fields (tests and fixtures).
Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0);

}  // namespace date
}  // namespace tarnhold
