#pragma once
// Addresses that come from the server (audio, uploads, pictures, updates) are fetched only over
// https; plain http is allowed only to this machine, and only when the local profile asks for it.

#include "core/result.h"

#include <string>

namespace sonvela::http {

/// The parts of an absolute address that decide where a request goes.
struct Origin {
    std::string scheme; ///< lower case
    std::string host;   ///< lower case; IPv6 literals keep their brackets
    int port = 0;       ///< the explicit port or the scheme's default
};

/// Parses an absolute http or https address; an "address" Error for anything else.
Result<Origin> originOf(const std::string& url);

/// True for 127.0.0.0/8 written as four decimal numbers, "localhost" and "[::1]".
bool isLoopbackHost(const std::string& host);

/// Accepts https addresses, and http ones to a loopback host when `allowLoopbackHttp` is set.
Result<Unit> checkServerAddress(const std::string& url, bool allowLoopbackHttp);

} // namespace sonvela::http
