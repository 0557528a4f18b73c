/*
 * Fetches an address through the shared HTTP transport and streams the body to the caller in
 * blocks, following redirects in its own loop. Each turn checks the address, sends one request and
 * either takes a new address from the answer or returns. Within a request the header callback sets
 * the offset and the redirect flag that the data callback then relies on. A status of 0 with a
 * text stands for an address that was refused, a transfer that failed or too many redirects.
 */
#include "update/transport_http_client.h"

#include "api/http/address_policy.h"

#include "swapkeeper/version.h"

#include <charconv>
#include <chrono>
#include <optional>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{30000};

bool isRedirect(int status) {
    // 304 says that a cached copy is still good and names no new address, so it goes back to the
    // caller like a final status.
    return status >= 300 && status < 400 && status != 304;
}

// The first byte of a 206 answer: "bytes <first>-<last>/<size>".
std::optional<std::uint64_t> rangeStart(const http::Headers& headers) {
    const auto range = http::findHeader(headers, "Content-Range");
    if (!range.starts_with("bytes "))
        return std::nullopt;
    std::uint64_t first = 0;
    const auto* begin = range.data() + 6;
    const auto* end = range.data() + range.size();
    const auto [next, error] = std::from_chars(begin, end, first);
    if (error != std::errc{} || next == begin || next == end || *next != '-')
        return std::nullopt;
    return first;
}

// Resolves a Location header against the address it answered.
std::string resolveLocation(const std::string& base, const std::string& location) {
    if (location.find("://") != std::string::npos)
        return location;
    const auto scheme = base.find("://");
    if (scheme == std::string::npos)
        return location;
    const auto hostEnd = base.find('/', scheme + 3);
    const auto origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
    // Must come before the single-slash test, which would match these too. Only the scheme and its
    // colon are kept from the base.
    if (location.starts_with("//"))
        return base.substr(0, scheme + 1) + location;
    if (location.starts_with("/"))
        return origin + location;
    // A relative location replaces what follows the last slash: /a/b with c gives /a/c. In a base
    // without a path the last slash belongs to the "://", so the origin and a slash are used
    // instead.
    const auto slash = base.rfind('/');
    return (slash == std::string::npos || slash < scheme + 3 ? origin + "/" : base.substr(0, slash + 1)) +
           location;
}

class TransportHttpClient final : public sk::HttpClient {
public:
    TransportHttpClient(std::shared_ptr<http::HttpTransport> transport, TransportHttpClientOptions options)
        : m_transport(std::move(transport)), m_options(std::move(options)) {}

    sk::HttpResponse get(const std::string& url, std::uint64_t from, const OnChunk& onChunk,
                         std::stop_token stop) override {
        std::string target = url;
        // The first request is hop 0, so a limit of 50 allows 51 requests, and a limit of 0 still
        // sends one.
        for (int hop = 0; hop <= m_options.maxRedirects; ++hop) {
            if (auto allowed = checkAddress(target); !allowed.error.empty())
                return allowed;
            http::HttpRequest request;
            request.url = target;
            request.headers = {{"User-Agent", m_options.userAgent}};
            if (from > 0)
                request.headers.emplace_back("Range", "bytes=" + std::to_string(from) + "-");
            // No overall limit, since packages are large; a transfer that stalls ends by the
            // low-speed rule instead, as a network failure.
            request.timeout = std::chrono::milliseconds{0};
            request.connectTimeout = kConnectTimeout;
            request.lowSpeedBytesPerSecond = m_options.lowSpeedBytesPerSecond;
            request.lowSpeedTime = m_options.lowSpeedTime;
            request.followRedirects = false;
            // Nothing else in this loop looks at the stop token; a stop reaches the transport
            // through this answer.
            request.progress = [stop](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
                return !stop.stop_requested();
            };
            // The status comes before the body, so a redirect's body never reaches the caller and
            // each block is passed with its place in the whole file.
            bool redirect = false;
            // The callbacks hold these variables by reference, and each hop starts with fresh
            // ones, so an offset or flag from a redirect can't leak into the next answer.
            bool refused = false;
            std::uint64_t offset = 0;
            request.onHeaders = [&](int status, const http::Headers& headers) {
                redirect = isRedirect(status);
                // A 200 is the whole file, whatever was asked; an error page is no part of the file,
                // so its blocks count on from where the request asked and the caller judges the status.
                if (status == 206)
                    offset = rangeStart(headers).value_or(from);
                else
                    offset = status >= 200 && status <= 299 ? 0 : from;
                return true;
            };
            request.onData = [&](const char* data, std::size_t size) {
                // Answering true lets the redirect finish normally, so that its Location can be
                // read below.
                if (redirect)
                    return true;
                if (!onChunk(offset, std::span(reinterpret_cast<const std::uint8_t*>(data), size))) {
                    refused = true;
                    return false;
                }
                // With a start of 500, blocks of 100 and 50 bytes are passed on at 500 and 600.
                offset += size;
                return true;
            };
            auto response = m_transport->perform(request);
            // Tested before the transport's own result, because the caller ended this transfer.
            // The error text stays empty and the status may well be 200, so a caller that refuses
            // a block has to remember why.
            if (refused)
                return sk::HttpResponse{response ? response.value().status : 0, {}};
            if (!response) {
                const auto& error = response.error();
                return sk::HttpResponse{0, error.details.empty() ? error.message
                                                                 : error.message + ": " + error.details};
            }
            const int status = response.value().status;
            if (isRedirect(status)) {
                const auto location = http::findHeader(response.value().headers, "Location");
                if (location.empty())
                    return sk::HttpResponse{status, {}};
                // Resolved against the address of this hop, not the first one, since a relative
                // location belongs to the server that sent it. The new target is checked at the
                // top of the next turn.
                target = resolveLocation(target, location);
                continue;
            }
            return sk::HttpResponse{status, {}};
        }
        return sk::HttpResponse{0, "too many redirects"};
    }

private:
    sk::HttpResponse checkAddress(const std::string& target) const {
        if (!sk::isAllowedScheme(target, !m_options.allowLoopbackHttp))
            return sk::HttpResponse{0, "refused the address " + target + ": only https is allowed"};
        if (auto allowed = http::checkServerAddress(target, m_options.allowLoopbackHttp); !allowed)
            return sk::HttpResponse{0, "refused the address " + target + ": " + allowed.error().message};
        // An empty error text means the address may be used; `get` tests just that and ignores the
        // status of 0.
        return {};
    }

    std::shared_ptr<http::HttpTransport> m_transport;
    TransportHttpClientOptions m_options;
};

} // namespace

std::shared_ptr<sk::HttpClient> makeTransportHttpClient(std::shared_ptr<http::HttpTransport> transport,
                                                        TransportHttpClientOptions options) {
    return std::make_shared<TransportHttpClient>(std::move(transport), std::move(options));
}

} // namespace sonvela::update
