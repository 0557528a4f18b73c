/*
 * Converts between time points, calendar fields and timestamps, and words times, durations and
 * counts for display. Text that depends on the current time takes now as a parameter, so a caller
 * can use one instant for a whole screen. The local wordings go through localParts and compare
 * calendar days, while relativeTimeText works on elapsed seconds and parseTimestamp does its own
 * calendar arithmetic without the C library. countWithUnit and roundCount supply the numbers in
 * the relative phrases.
 */
#include "text/time_text.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace sonvela::format {
namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::time_t wholeSeconds(TimePoint t) {
    // Truncation toward zero, as the tick count divided by the ticks per second.
    return static_cast<std::time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

const char* monthName(int month) {
    return month >= 0 && month < 12 ? kMonths[static_cast<std::size_t>(month)] : "";
}

std::string clockTime(const std::tm& tm) {
    return fmt::format("{:02d}:{:02d}", tm.tm_hour, tm.tm_min);
}

// Reads count digits at pos; on a non-digit the value read so far stays in out.
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
    // Cleared before the bounds check, so a caller that ignores the result still finds 0 when the
    // text is too short.
    out = 0;
    if (pos + count > text.size())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

} // namespace

std::int64_t roundCount(double count) {
    const double r = std::round(count);
    if (std::isnan(r))
        return 0;
    // The bound lies just under 2^63, about 9.223e18. Converting a double outside the 64-bit range
    // is undefined, so large values must leave before the cast; infinities leave here too.
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

std::tm localParts(TimePoint t) {
    std::tm tm{};
    std::time_t s = wholeSeconds(t);
    // The _r form fills the caller's struct instead of a static buffer shared between calls.
    localtime_r(&s, &tm);
    return tm;
}

std::tm utcParts(TimePoint t) {
    std::tm tm{};
    std::time_t s = wholeSeconds(t);
    gmtime_r(&s, &tm);
    return tm;
}

bool sameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

std::tm addDays(std::tm local, int n) {
    // The day may leave its month here: March 1 less one day becomes March 0, which mktime turns
    // into the last day of February.
    local.tm_mday += n;
    // -1 makes mktime work out daylight saving for the new date. Keeping the old flag could shift
    // the hour across a clock change, and near midnight that could land on another day.
    local.tm_isdst = -1;
    std::time_t s = std::mktime(&local);
    std::tm out{};
    localtime_r(&s, &out);
    return out;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end, so January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Integer division truncates toward zero; subtracting 399 first makes it round down for
    // negative years, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? static_cast<std::int64_t>(m) - 3 : static_cast<std::int64_t>(m) + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(d) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306
    // and doe 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

std::string isoTimestamp(TimePoint t) {
    const std::tm tm = utcParts(t);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string localDate(TimePoint t) {
    const std::tm tm = localParts(t);
    return fmt::format("{:04d}-{:02d}-{:02d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string shortTime(TimePoint t, TimePoint now) {
    const std::tm when = localParts(t);
    const std::tm today = localParts(now);
    if (sameDay(when, today))
        return clockTime(when);
    // Stepping by calendar day rather than by 24 hours keeps this right on days that last 23 or 25
    // hours.
    if (sameDay(when, addDays(today, -1)))
        return "Yesterday";
    return fmt::format("{} {}", monthName(when.tm_mon), when.tm_mday);
}

std::string untilTime(TimePoint t, TimePoint now) {
    const std::tm when = localParts(t);
    const std::tm today = localParts(now);
    const std::string clock = clockTime(when);
    if (sameDay(when, today))
        return clock;
    if (sameDay(when, addDays(today, 1)))
        return "tomorrow at " + clock;
    return fmt::format("{} {} at {}", monthName(when.tm_mon), when.tm_mday, clock);
}

std::optional<TimePoint> parseTimestamp(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test must come before the fixed positions are indexed below; the last one read is
    // 18.
    if (!readDigits(text, 0, 4, year) || text.size() < 19)
        return std::nullopt;
    if (text[4] != '-' || !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != ' ') || !readDigits(text, 11, 2, hour) || text[13] != ':' ||
        !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;

    std::int64_t micros = 0;
    std::int64_t offsetMinutes = 0;
    std::size_t pos = 19;
    bool more = true;
    if (pos < text.size() && text[pos] == '.') {
        if (pos + 1 >= text.size()) {
            more = false; // a trailing "." ends the text: no fraction, no offset
        } else {
            ++pos;
            // The weight falls to 0 after six digits, so further digits are consumed but add
            // nothing: ".1234567" gives 123456 microseconds.
            std::int64_t weight = 100000;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                micros += (text[pos] - '0') * weight;
                weight /= 10;
                ++pos;
            }
        }
    }
    // Without a sign here the offset stays 0, so a time ending in "Z" or in nothing is read as
    // UTC.
    if (more && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos] == '-';
        int hours = 0;
        if (!readDigits(text, pos + 1, 2, hours))
            return std::nullopt;
        pos += 3;
        // The colon is optional: "+05:30" and "+0530" both give 330 minutes, and "+05" alone gives
        // 300.
        if (pos < text.size() && text[pos] == ':')
            ++pos;
        int minutes = 0;
        if (pos + 2 <= text.size())
            readDigits(text, pos, 2, minutes);
        offsetMinutes = hours * 60 + minutes;
        if (negative)
            offsetMinutes = -offsetMinutes;
    }

    // The offset is subtracted because the text holds local time: 12:00 at +02:00 is 10:00 UTC.
    const std::int64_t seconds =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
        minute * 60 + second - offsetMinutes * 60;
    // The system clock counts nanoseconds, so it spans only about 1678 to 2262; a timestamp outside that
    // range would overflow, and is refused like any other text that is not a usable time.
    constexpr std::int64_t kLimit =
        std::chrono::duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count() - 1;
    // The second held back in the limit leaves room for the fraction, which stays below one
    // second.
    if (seconds > kLimit || seconds < -kLimit)
        return std::nullopt;
    return TimePoint{std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(seconds) +
                                                                     std::chrono::microseconds(micros))};
}

std::string durationText(double seconds) {
    const double clamped = std::isnan(seconds) ? 0.0 : std::max(seconds, 0.0);
    // Durations past what 64 bits hold are not lengths anyone plays; keep the conversion defined.
    const auto s = clamped >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(clamped);
    // 3725 seconds split into 1, 2 and 5 and read "1:02:05"; 272 seconds have no hour and read
    // "4:32".
    const std::int64_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    if (h == 0)
        return fmt::format("{}:{:02d}", m, r);
    return fmt::format("{}:{:02d}:{:02d}", h, m, r);
}

std::string relativeTimeText(TimePoint then, TimePoint now) {
    // Subtract as doubles: far-apart time points would overflow the integer tick difference.
    const double d = std::chrono::duration<double>(now.time_since_epoch()).count() -
                     std::chrono::duration<double>(then.time_since_epoch()).count();
    const double a = std::fabs(d);
    // Later branches test this rounded minute count, not the seconds: 89 seconds round to 1 minute
    // and 90 to 2.
    const std::int64_t m = roundCount(a / 60.0);
    std::string phrase;
    if (a < 30) {
        phrase = "less than a minute";
    } else if (m < 2) {
        phrase = "1 minute";
    } else if (m < 45) {
        phrase = countWithUnit(m, "minute", "minutes");
    } else if (m < 90) {
        phrase = "about 1 hour";
    } else if (m < 1440) {
        // m is at least 90 here, so the rounded hours start at 2 and "about 1 hour" stays with the
        // branch above.
        phrase = "about " + countWithUnit(roundCount(static_cast<double>(m) / 60.0), "hour", "hours");
    } else if (m < 2520) {
        phrase = "1 day";
    } else if (m < 43200) {
        phrase = countWithUnit(roundCount(static_cast<double>(m) / 1440.0), "day", "days");
    } else if (m < 86400) {
        phrase = "about " + countWithUnit(roundCount(static_cast<double>(m) / 43200.0), "month", "months");
    } else {
        // Months are blocks of 30 days, with the remainder dropped. 400 days make 13 months,
        // "about 1 year"; 700 days make 23, which leaves a rest of 11 and reads "almost 2 years".
        const std::int64_t months = m / 43200;
        if (months < 12) {
            phrase = countWithUnit(months, "month", "months");
        } else {
            const std::int64_t years = months / 12, rest = months % 12;
            if (rest < 3)
                phrase = "about " + countWithUnit(years, "year", "years");
            else if (rest < 9)
                phrase = "over " + countWithUnit(years, "year", "years");
            else
                phrase = "almost " + countWithUnit(years + 1, "year", "years");
        }
    }
    return d < 0 ? "in " + phrase : phrase + " ago";
}

std::string countWithUnit(std::int64_t n, std::string_view singular, std::string_view plural) {
    return fmt::format("{} {}", n, n == 1 ? singular : plural);
}

std::string countOfTotal(std::int64_t shown, std::int64_t total, std::string_view singular,
                         std::string_view plural) {
    return fmt::format("{} of {}", shown, countWithUnit(total, singular, plural));
}

std::string countNoun(std::int64_t n, std::string_view noun) {
    return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

std::string peopleCount(std::int64_t n) {
    return n == 1 ? std::string("1 person") : fmt::format("{} people", n);
}

} // namespace sonvela::format
