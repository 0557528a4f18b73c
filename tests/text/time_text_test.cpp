/*
 * Checks the text made from times, durations and counts, mostly with tables of inputs and expected
 * strings. The fixture pins the zone before a test body runs and repeats the suite under two
 * locales, so the same expected text has to come out of both. Inputs are built by utc() and
 * local(), which go through the C library and so do not share a mistake with the functions being
 * checked. Where a text depends on the current time, that time is passed in as an argument, which
 * keeps the results the same on whatever day the tests run.
 */
#include "text/time_text.h"

#include <cmath>
#include <limits>

#include "text_fixture.h"

namespace sonvela::format {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::months;
using std::chrono::seconds;
using std::chrono::years;
using test::local;
using test::utc;

class TimeText : public test::TextTest {};
// The suite is parameterised, so it needs this instantiation to run; GoogleTest reports a
// parameterised suite without one as a failure.
SONVELA_TEXT_LOCALES(TimeText);

TEST_P(TimeText, IsoTimestampAndLocalDate) {
    // The 999 ms are cut off, not rounded: rounding would give 14:07:10.
    EXPECT_EQ(isoTimestamp(utc(2024, 3, 5, 14, 7, 9) + milliseconds(999)), "2024-03-05T14:07:09Z");
    EXPECT_EQ(isoTimestamp(utc(1970, 1, 1)), "1970-01-01T00:00:00Z");
    // 23:30 UTC on the 5th is already the 6th in Central Europe.
    EXPECT_EQ(localDate(utc(2024, 3, 5, 23, 30)), "2024-03-06");
    // Local midnight is 23:00 UTC on the 4th, so a date taken from UTC would come out one day
    // early.
    EXPECT_EQ(localDate(local(2024, 3, 5, 0, 0)), "2024-03-05");
}

TEST_P(TimeText, ParseTimestampForms) {
    // The accepted forms without an offset are read as UTC, so they share this one expected
    // instant.
    const TimePoint base = utc(2024, 3, 5, 14, 7, 9);
    struct Case {
        const char* text;
        std::optional<TimePoint> expected;
    };
    // An offset is subtracted to reach UTC: 14:07:09+01:30 is 12:37:09 UTC. It needs two hour
    // digits, so "+1" is refused, while an incomplete minute part is dropped and "+01:3" counts as
    // one hour. Fractions are cut to microseconds, so .1234567 gives 123456, and a "." without
    // digits adds nothing. Other text after the seconds is ignored, but a wrong separator or a
    // non-digit inside the date or time refuses the whole string.
    const Case cases[] = {
        {"2024-03-05T14:07:09Z", base},
        {"2024-03-05 14:07:09", base},
        {"2024-03-05T14:07:09", base},
        {"2024-03-05T14:07:09garbage", base},
        {"2024-03-05T14:07:09.5+01:00", utc(2024, 3, 5, 13, 7, 9) + milliseconds(500)},
        {"2024-03-05T14:07:09+0130", base - minutes(90)},
        {"2024-03-05T14:07:09+01:30", base - minutes(90)},
        {"2024-03-05T14:07:09-01:30", base + minutes(90)},
        {"2024-03-05T14:07:09+01", base - hours(1)},
        {"2024-03-05T14:07:09+01:3", base - hours(1)},
        {"2024-03-05T14:07:09.1234567Z", base + microseconds(123456)},
        {"2024-03-05T14:07:09.123456789+00:00", base + microseconds(123456)},
        {"2024-03-05T14:07:09.", base},
        {"2024-03-05T14:07:09.+05:00", base - hours(5)},
        {"1969-12-31T23:59:59Z", utc(1969, 12, 31, 23, 59, 59)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
        {"2024-03-05T14:07:09+ab:00", std::nullopt},
        {"2024-03-05T14:07:09+1", std::nullopt},
        {"2024-03-05T14:07", std::nullopt},
        {"2024-03-05X14:07:09", std::nullopt},
        {"2024/03/05T14:07:09", std::nullopt},
        {"20x4-03-05T14:07:09", std::nullopt},
        {"2024-03-05T14:07:0x", std::nullopt},
        {"", std::nullopt},
        {"2200-01-01T00:00:00Z", utc(2200, 1, 1)},
        {"9999-12-31T23:59:59Z", std::nullopt}, // past what the clock holds
        {"0001-01-01T00:00:00Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTimestamp(c.text), c.expected) << c.text;
    // Fields are not range-checked: hour 25 is the next day's 01:00.
    EXPECT_EQ(parseTimestamp("2024-03-05T25:00:00Z"), utc(2024, 3, 6, 1));
}

TEST_P(TimeText, DaysFromCivil) {
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
    // 10957 days lead to 2000-01-01, then 31 and 29 more: 2000 is a leap year although it ends a
    // century.
    EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(daysFromCivil(1969, 12, 31), -1);
    // 370 years of 365 days make 135050, plus 90 leap days, because 1700, 1800 and 1900 have none.
    EXPECT_EQ(daysFromCivil(1600, 1, 1), -135140);
}

// The choice goes by local calendar day, not by elapsed hours: midnight on the 4th is 38.5 hours
// before now and still "Yesterday".
TEST_P(TimeText, ShortTime) {
    const TimePoint now = local(2024, 3, 5, 14, 30);
    EXPECT_EQ(shortTime(local(2024, 3, 5, 0, 0), now), "00:00");
    EXPECT_EQ(shortTime(local(2024, 3, 5, 14, 7), now), "14:07");
    // Later than now but on the same day, so it still shows as a clock time.
    EXPECT_EQ(shortTime(local(2024, 3, 5, 23, 59), now), "23:59");
    EXPECT_EQ(shortTime(local(2024, 3, 4, 23, 59), now), "Yesterday");
    EXPECT_EQ(shortTime(local(2024, 3, 4, 0, 0), now), "Yesterday");
    EXPECT_EQ(shortTime(local(2024, 3, 3, 23, 59), now), "Mar 3");
    // A coming day gets its date; there is no "Tomorrow" in this form.
    EXPECT_EQ(shortTime(local(2024, 3, 6, 9, 0), now), "Mar 6");
    // Same month and day a year earlier: the year has to be compared too, or this would show
    // 14:07.
    EXPECT_EQ(shortTime(local(2023, 3, 5, 14, 7), now), "Mar 5");
    // Across a month end, a year end and the spring daylight-saving change.
    EXPECT_EQ(shortTime(local(2024, 2, 29, 22, 0), local(2024, 3, 1, 8, 0)), "Yesterday");
    EXPECT_EQ(shortTime(local(2023, 12, 31, 22, 0), local(2024, 1, 1, 0, 5)), "Yesterday");
    // The clocks go forward on the 31st, so these are 23 hours apart and not 24.
    EXPECT_EQ(shortTime(local(2024, 3, 30, 23, 30), local(2024, 3, 31, 23, 30)), "Yesterday");
    // The clocks go back on the 27th, which makes this gap exactly 48 hours, yet it is one
    // calendar day.
    EXPECT_EQ(shortTime(local(2024, 10, 26, 0, 30), local(2024, 10, 27, 23, 30)), "Yesterday");
    // Just 24 hours and one minute apart, but two midnights lie between, so the date is shown.
    EXPECT_EQ(shortTime(local(2024, 10, 25, 23, 59), local(2024, 10, 27, 0, 0)), "Oct 25");
}

TEST_P(TimeText, UntilTime) {
    const TimePoint now = local(2024, 3, 5, 14, 0);
    EXPECT_EQ(untilTime(local(2024, 3, 5, 14, 30), now), "14:30");
    EXPECT_EQ(untilTime(local(2024, 3, 6, 9, 0), now), "tomorrow at 09:00");
    EXPECT_EQ(untilTime(local(2024, 3, 7, 9, 0), now), "Mar 7 at 09:00");
    // Only 65 minutes ahead, but past midnight and into a new month, so the day is named.
    EXPECT_EQ(untilTime(local(2024, 4, 1, 0, 5), local(2024, 3, 31, 23, 0)), "tomorrow at 00:05");
    EXPECT_EQ(untilTime(local(2025, 1, 1, 7, 0), local(2024, 12, 31, 20, 0)), "tomorrow at 07:00");
}

TEST_P(TimeText, DurationText) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are cut, so 59.9 stays 0:59. Hours appear from 3600 on, and minutes are then padded:
    // 43384 is 12 * 3600 + 3 * 60 + 4. Hours do not wrap into days, and negative or NaN lengths
    // count as zero.
    const Case cases[] = {
        {0, "0:00"},
        {5, "0:05"},
        {59.9, "0:59"},
        {272, "4:32"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {43384, "12:03:04"},
        {-5, "0:00"},
        {std::nan(""), "0:00"},
        {360000, "100:00:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
    // A huge length still gives a well-formed text rather than undefined arithmetic.
    EXPECT_EQ(durationText(std::numeric_limits<double>::infinity()).find("-"), std::string::npos);
}

TEST_P(TimeText, RelativeTimeBoundaries) {
    const TimePoint now = utc(2024, 6, 1, 12);
    struct Case {
        // Subtracted from now, so a negative value is a time still to come and gets the "in ..."
        // form.
        std::int64_t secondsAgo;
        const char* text;
    };
    const std::int64_t min = 60;
    // The rows sit on both sides of the steps between wordings. Seconds round to the nearest
    // minute first, so 89 is 1 minute and 90 is 2. Larger units round as well: 2520 minutes are
    // 1.75 days and read as 2 days. A month counts as 43200 minutes, which is 30 days.
    const Case cases[] = {
        {0, "less than a minute ago"},
        {29, "less than a minute ago"},
        {30, "1 minute ago"},
        {89, "1 minute ago"},
        {90, "2 minutes ago"},
        {44 * min, "44 minutes ago"},
        {45 * min, "about 1 hour ago"},
        {89 * min, "about 1 hour ago"},
        {90 * min, "about 2 hours ago"},
        {1439 * min, "about 24 hours ago"},
        {1440 * min, "1 day ago"},
        {2519 * min, "1 day ago"},
        {2520 * min, "2 days ago"},
        {43199 * min, "30 days ago"},
        {43200 * min, "about 1 month ago"},
        {64800 * min, "about 2 months ago"},
        {86400 * min, "2 months ago"},
        {11 * 43200 * min, "11 months ago"},
        {12 * 43200 * min, "about 1 year ago"},
        {15 * 43200 * min, "over 1 year ago"},
        {21 * 43200 * min, "almost 2 years ago"},
        {120 * 43200 * min, "about 10 years ago"},
        {-3 * 3600, "in about 3 hours"},
        {-29, "in less than a minute"},
        {-2 * 1440 * min - 1, "in 2 days"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeTimeText(now - seconds(c.secondsAgo), now), c.text) << c.secondsAgo;
    // Far-apart times saturate instead of overflowing.
    EXPECT_TRUE(relativeTimeText(TimePoint::min(), TimePoint::max()).ends_with(" years ago"));
    // The direction has to survive the saturation: a first argument later than the second still
    // reads as the future.
    EXPECT_EQ(relativeTimeText(TimePoint::max(), TimePoint::min()).substr(0, 3), "in ");
}

// The singular is used for exactly 1, so 0 and -1 both take the plural.
TEST_P(TimeText, CountsAndNouns) {
    EXPECT_EQ(countWithUnit(1, "minute", "minutes"), "1 minute");
    EXPECT_EQ(countWithUnit(0, "day", "days"), "0 days");
    EXPECT_EQ(countWithUnit(-1, "hour", "hours"), "-1 hours");
    EXPECT_EQ(countWithUnit(INT64_MAX, "x", "xs"), "9223372036854775807 xs");
    EXPECT_EQ(countNoun(0, "comment"), "0 comments");
    EXPECT_EQ(countNoun(1, "reaction"), "1 reaction");
    EXPECT_EQ(countNoun(12, "reaction"), "12 reactions");
    EXPECT_EQ(countNoun(-1, "reaction"), "-1 reactions");
    EXPECT_EQ(countNoun(1234567, "listen"), "1234567 listens"); // no thousands separator in any locale
    // The lowest value has no positive counterpart, so formatting it by negating first would
    // overflow.
    EXPECT_EQ(countNoun(INT64_MIN, "voxlet"), "-9223372036854775808 voxlets");
    EXPECT_EQ(peopleCount(1), "1 person");
    EXPECT_EQ(peopleCount(0), "0 people");
    EXPECT_EQ(peopleCount(3), "3 people");
    EXPECT_EQ(peopleCount(-1), "-1 people");
}

} // namespace
} // namespace sonvela::format
