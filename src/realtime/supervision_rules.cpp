#include "realtime/supervision_rules.h"

#include <algorithm>
#include <random>

namespace sonvela::realtime {

std::string originFor(const std::string& url) {
    const auto sep = url.find("://");
    if (url.size() < 3 || sep == std::string::npos)
        return {};
    const auto scheme = url.substr(0, sep);
    const bool secure = scheme == "wss";
    const auto rest = url.substr(sep + 3);
    auto authority = rest.substr(0, rest.find('/'));
    const std::string suffix = secure ? ":443" : ":80";
    if (authority.size() > suffix.size() && authority.ends_with(suffix))
        authority.resize(authority.size() - suffix.size());
    return (secure ? "https://" : "http://") + authority;
}

bool shouldReconnect(int code) {
    return !((code >= 3500 && code <= 3999) || (code >= 4500 && code <= 4999));
}

std::int64_t backoffDelayMs(std::int64_t baseMs, std::int64_t maxMs, std::int32_t attempts) {
    const int shift = std::clamp(attempts, 0, 10);
    const std::int64_t d = baseMs << shift;
    return d < maxMs ? d : maxMs;
}

std::int64_t jitteredDelay(std::int64_t delayMs, const std::function<double()>& uniform) {
    double u;
    if (uniform) {
        u = std::clamp(uniform(), 0.0, 0.9999999999);
    } else {
        thread_local std::mt19937 engine{std::random_device{}()};
        u = std::generate_canonical<double, 53>(engine);
        if (u >= 1.0)
            u = 0.0; // some library versions can round up to exactly 1
    }
    return static_cast<std::int64_t>((1.0 + 0.5 * u) * static_cast<double>(delayMs));
}

} // namespace sonvela::realtime
