#pragma once
// The one HTTP session layer of the program. Every HTTPS exchange (API calls, sign-in, pictures,
// uploads, playback streams, reports, updates, audio saving) goes through an HttpTransport, so tests
// can fake it and so TLS verification and address policy live in one place.

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::http {

class CancelSwitch;

/// Header names compare case-insensitively on the wire; we keep them as given and look them up
/// case-insensitively through findHeader.
using Headers = std::vector<std::pair<std::string, std::string>>;

/// One exchange to perform.
struct HttpRequest {
    std::string method = "GET";
    std::string url; ///< absolute address, query included
    Headers headers;
    std::string body;
    std::chrono::milliseconds timeout{30000};        ///< whole exchange
    std::chrono::milliseconds connectTimeout{10000}; ///< connection set-up
    /// A transfer that stays below this many bytes a second for lowSpeedTime fails with "timeout";
    /// 0 sets no such limit. This bounds a stalled transfer that has no overall time-out.
    std::uint32_t lowSpeedBytesPerSecond = 0;
    std::chrono::seconds lowSpeedTime{0};
    bool followRedirects = false;
    /// Progress hook: (bytes received so far, total or 0, body bytes sent so far, total or 0). Sent
    /// counts what the peer has acknowledged where the socket tells, not what was handed to it.
    /// Returning false aborts the transfer, which then fails with code "cancelled".
    std::function<bool(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t)> progress;
    /// When set, body bytes are handed here as they arrive instead of being collected in the response;
    /// returning false aborts the transfer with code "cancelled".
    std::function<bool(const char*, std::size_t)> onData;
    /// When set, called once with the status and headers of the answer before its first body
    /// byte reaches onData (not at all for an empty body); returning false aborts with "cancelled".
    std::function<bool(int, const Headers&)> onHeaders;
    /// When set, throwing it from another thread ends the exchange at once with code "cancelled".
    std::shared_ptr<CancelSwitch> cancel;
};

/// What came back: any HTTP status counts as a response; only transport failures are errors.
struct HttpResponse {
    int status = 0;
    Headers headers;
    std::string body;
    std::string effectiveUrl;
};

/// Case-insensitive header lookup; empty when absent.
std::string findHeader(const Headers& headers, const std::string& name);

/// Performs exchanges. Implementations are safe to call from several threads at once.
/// Transport failures come back as Errors with status 0 and a sentence for the user. Their codes say
/// whether the server may have acted: "network" and "tls" failed before the request went out (nothing
/// reached the server); "timeout" and "connection_lost" (no answer or part of one, a reset) failed
/// after it went, so the server may have acted; "cancelled" was stopped by the caller; "method" is a
/// verb outside GET, HEAD, POST, PUT, PATCH, DELETE.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual Result<HttpResponse> perform(const HttpRequest& request) = 0;
};

} // namespace sonvela::http
