#pragma once
// Which photo addresses the picture cache fetches: those under the configured images prefix, with the
// same scheme, host and port and a path below the prefix's path. A bare text prefix is not enough:
// "https://img.example.com.evil.net/" begins with "https://img.example.com".

#include <string>

namespace sonvela::ui {

/// True when `url` may be fetched: an address the server-address policy accepts (https, or http to
/// loopback when `allowLoopbackHttp`), no user part, no dot segments, and under `prefix`. An empty
/// prefix admits every address the policy accepts.
bool photoAddressAllowed(const std::string& url, const std::string& prefix, bool allowLoopbackHttp);

} // namespace sonvela::ui
