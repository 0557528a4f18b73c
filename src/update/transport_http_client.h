#pragma once
// The update library's HTTP interface over the program's one HTTP session layer.

#include "update/update_records.h"

#include "api/http/http_transport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sonvela::update {

struct TransportHttpClientOptions {
    std::string userAgent;
    /// Plain http only to this computer (the local profile); https otherwise.
    bool allowLoopbackHttp = false;
    int maxRedirects = 50;
    /// A transfer below this rate for this long is abandoned; tests shorten the window.
    std::uint32_t lowSpeedBytesPerSecond = 1;
    std::chrono::seconds lowSpeedTime{60};
};

/// Follows redirects itself, so every target passes the same address rules as the first address.
std::shared_ptr<swapkeeper::HttpClient>
makeTransportHttpClient(std::shared_ptr<http::HttpTransport> transport, TransportHttpClientOptions options);

} // namespace sonvela::update
