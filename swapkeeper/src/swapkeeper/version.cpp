/*
 * Checks and orders short texts (versions, names and addresses) and prints the current UTC time as
 * a stamp. A version is taken apart from its end: build metadata goes first, then the pre-release,
 * and what remains is split into numbers. Parsing caps numeric text at 18 digits, and the
 * comparison relies on that cap when it turns pre-release identifiers into integers. Nothing is
 * kept between calls.
 */
#include "swapkeeper/version.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace swapkeeper {
namespace {

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty text gives one empty piece, which
// is how callers notice stray separators. The views point into the text passed in and are valid
// only as long as it is.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentifierChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool allDigits(std::string_view text) {
    for (const char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool validIdentifiers(std::string_view text, bool limitNumeric) {
    for (const auto identifier : split(text, '.')) {
        if (identifier.empty())
            return false;
        for (const char c : identifier)
            if (!isIdentifierChar(c))
                return false;
        // Only pre-release identifiers are limited, since compareVersions converts them with
        // toNumber; build metadata is never converted and may hold longer runs of digits.
        if (limitNumeric && allDigits(identifier) && identifier.size() > 18)
            return false;
    }
    return true;
}

// Has no overflow check of its own: it relies on digits only and at most 18 of them, as
// parseVersion enforces, and 999999999999999999 fits in 64 bits.
std::uint64_t toNumber(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

} // namespace

std::optional<Version> parseVersion(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    Version version;
    version.text = std::string(text);
    auto rest = text;
    if (rest.front() == 'v' || rest.front() == 'V')
        rest.remove_prefix(1);
    // Build metadata must go before the pre-release is looked for, because it may contain "-"
    // itself: in "1.2+a-b" the dash belongs to the metadata.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        if (!validIdentifiers(rest.substr(plus + 1), false))
            return std::nullopt;
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        const auto prerelease = rest.substr(dash + 1);
        if (!validIdentifiers(prerelease, true))
            return std::nullopt;
        for (const auto identifier : split(prerelease, '.'))
            version.prerelease.emplace_back(identifier);
        rest = rest.substr(0, dash);
    }
    const auto numbers = split(rest, '.');
    if (numbers.size() > 4)
        return std::nullopt;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i].empty() || numbers[i].size() > 18 || !allDigits(numbers[i]))
            return std::nullopt;
        version.parts[i] = toNumber(numbers[i]);
    }
    return version;
}

std::strong_ordering compareVersions(const Version& a, const Version& b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (a.parts[i] != b.parts[i])
            return a.parts[i] <=> b.parts[i];
    if (a.prerelease.empty() && b.prerelease.empty())
        return std::strong_ordering::equal;
    // With equal numbers a release comes after its pre-releases: 1.2.0 is greater than 1.2.0-rc.1.
    if (a.prerelease.empty())
        return std::strong_ordering::greater;
    if (b.prerelease.empty())
        return std::strong_ordering::less;
    const auto common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto& x = a.prerelease[i];
        const auto& y = b.prerelease[i];
        const bool xNumeric = allDigits(x);
        const bool yNumeric = allDigits(y);
        // Numbers compare by value, so rc.10 comes after rc.9, where text order would put it
        // before.
        if (xNumeric && yNumeric) {
            const auto xv = toNumber(x);
            const auto yv = toNumber(y);
            if (xv != yv)
                return xv <=> yv;
        } else if (xNumeric != yNumeric) {
            return xNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const auto order = x.compare(y); order != 0) {
            return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    // All shared identifiers were equal, so the longer list is greater: rc.1 comes after rc.
    return a.prerelease.size() <=> b.prerelease.size();
}

bool isValidName(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return false;
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || isDigit(c); };
    if (!lowerOrDigit(text.front()))
        return false;
    for (const char c : text.substr(1))
        if (!lowerOrDigit(c) && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

bool isValidPackageUrl(std::string_view text) {
    if (text.size() > 2048)
        return false;
    std::string_view rest;
    if (text.starts_with("https://"))
        rest = text.substr(8);
    else if (text.starts_with("http://"))
        rest = text.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/')
        return false;
    for (const char ch : text) {
        // Without the cast a byte of 0x80 or above would be negative where char is signed, and the
        // test for spaces and controls would refuse it.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x5C || c == 0x7F)
            return false;
    }
    return true;
}

bool isAllowedScheme(std::string_view url, bool requireHttps) {
    if (url.size() > 8 && url.starts_with("https://"))
        return true;
    return !requireHttps && url.size() > 7 && url.starts_with("http://");
}

std::string utcStamp() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char buffer[64];
    // The zero-padded fields have fixed widths, so for four-digit years the stamps sort as text in
    // time order.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

} // namespace swapkeeper
