#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace sonvela::format {

/// The clock every display text reads its times against.
using TimePoint = std::chrono::system_clock::time_point;

/// Broken-down time as the C library's calendar conversions give it (month 0-11, yday 0-365).
std::tm localParts(TimePoint t);
/// The same in UTC.
std::tm utcParts(TimePoint t);
/// True when both fall on the same year and day of the year.
bool sameDay(const std::tm& a, const std::tm& b);
/// Adds n days to a local broken-down time, normalising month, year and daylight-saving changes.
std::tm addDays(std::tm local, int n);
/// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);

/// "2024-03-05T14:07:09Z" in UTC, fractions dropped.
std::string isoTimestamp(TimePoint t);
/// "2024-03-05" in local time.
std::string localDate(TimePoint t);
/// "14:07", "Yesterday" or "Mar 5".
std::string shortTime(TimePoint t, TimePoint now);
/// "14:30", "tomorrow at 09:00" or "Mar 5 at 09:00".
std::string untilTime(TimePoint t, TimePoint now);
/// Reads the service's timestamps; empty when the text is not one.
std::optional<TimePoint> parseTimestamp(std::string_view text);
/// "4:32" or "1:00:00"; negative and not-a-number count as 0.
std::string durationText(double seconds);
/// "5 minutes ago", "in about 2 hours".
std::string relativeTimeText(TimePoint then, TimePoint now);
/// Count rounded half away from zero, saturating past 64 bits; not-a-number gives 0.
std::int64_t roundCount(double count);
/// "3 of 10 voxlets": how many of a total are shown, the noun agreeing with the total ("1 of 1
/// voxlet").
std::string countOfTotal(std::int64_t shown, std::int64_t total, std::string_view singular,
                         std::string_view plural);
/// The count, a blank, the singular when n is 1, else the plural.
std::string countWithUnit(std::int64_t n, std::string_view singular, std::string_view plural);
/// The count, a blank, the noun and "s" unless n is 1.
std::string countNoun(std::int64_t n, std::string_view noun);
/// "1 person" or "<n> people".
std::string peopleCount(std::int64_t n);

} // namespace sonvela::format
