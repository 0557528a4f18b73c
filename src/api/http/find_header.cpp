/*
 * Scans the header list in order, ignoring letter case, and returns a copy of the first match's
 * value, so later duplicates are ignored.
 */
#include "api/http/http_transport.h"

#include <algorithm>
#include <cctype>

namespace sonvela::http {

namespace {
bool sameName(const std::string& a, const std::string& b) {
    // Sizes are compared first because std::equal takes its length from a alone and would read
    // past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

std::string findHeader(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    // An absent header looks the same as one sent with an empty value.
    return {};
}

} // namespace sonvela::http
