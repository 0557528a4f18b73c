/*
 * Decides whether a photo address may be fetched by narrowing it in stages: plain characters and
 * the server policy first, then the authority and path that split cuts out, then origin and path
 * against the configured prefix. A stage that fails ends the check with false. An empty prefix
 * ends it with true once the address itself has passed.
 */
#include "kit/pictures/photo_address.h"

#include "api/http/address_policy.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace sonvela::ui {

namespace {

struct Parts {
    std::string authority;
    std::string path;
};

// Splits "scheme://authority/path?query#fragment"; false for anything that is not absolute.
bool split(const std::string& url, Parts& parts) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const auto start = scheme + 3;
    const auto end = url.find_first_of("/?#", start);
    parts.authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos || url[end] != '/') {
        parts.path.assign(1, '/');
        return true;
    }
    const auto pathEnd = url.find_first_of("?#", end);
    parts.path = url.substr(end, pathEnd == std::string::npos ? std::string::npos : pathEnd - end);
    return true;
}

// Compares whole segments, percent-encoded dots included: "/a/%2E./b" is caught, while "/a/..b"
// passes.
bool hasDotSegment(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t pos = 0;
    while (pos <= lower.size()) {
        const auto next = lower.find('/', pos);
        const std::string_view segment(lower.data() + pos,
                                       (next == std::string::npos ? lower.size() : next) - pos);
        if (segment == "." || segment == ".." || segment == "%2e" || segment == "%2e%2e" ||
            segment == ".%2e" || segment == "%2e.")
            return true;
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return false;
}

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
// count as control characters. Backslashes are refused because some URL parsers read them as
// slashes.
bool plainText(const std::string& url) {
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; });
}

} // namespace

bool photoAddressAllowed(const std::string& url, const std::string& prefix, bool allowLoopbackHttp) {
    if (!plainText(url) || !http::checkServerAddress(url, allowLoopbackHttp))
        return false;
    Parts target;
    if (!split(url, target) || target.authority.find('@') != std::string::npos || hasDotSegment(target.path))
        return false;
    if (prefix.empty())
        return true;
    const auto want = http::originOf(prefix);
    const auto have = http::originOf(url);
    if (!want || !have)
        return false;
    if (want.value().scheme != have.value().scheme || want.value().host != have.value().host ||
        want.value().port != have.value().port)
        return false;
    Parts base;
    if (!split(prefix, base))
        return false;
    const std::string& root = base.path;
    // A target shorter than root compares unequal here, so the index root.size() below is reached
    // only by a longer path.
    if (target.path.compare(0, root.size(), root) != 0)
        return false;
    // "/avatars" admits "/avatars/x" but not "/avatars-old/x".
    return root.back() == '/' || target.path.size() == root.size() || target.path[root.size()] == '/';
}

} // namespace sonvela::ui
