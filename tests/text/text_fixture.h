#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "text/time_text.h"

namespace sonvela::test {

// Central European time with its own daylight-saving rule, so no zone files are needed.
inline constexpr const char* kTestZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// Every display-text test runs once under the C locale and once under a comma-decimal one.
class TextTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        setenv("TZ", kTestZone, 1);
        tzset();
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

inline std::string localeName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param).substr(0, 5) == "de_DE" ? "German" : "C";
}

#define SONVELA_TEXT_LOCALES(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Locales, Suite, ::testing::Values("C", "de_DE.UTF-8"),                          \
                             ::sonvela::test::localeName)

// A UTC calendar time as a time point, through the C library rather than the code under test.
inline format::TimePoint utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// A local calendar time in the pinned zone.
inline format::TimePoint local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

} // namespace sonvela::test
