#include "update/transport_http_client.h"

#include "api/http/address_policy.h"

#include "swapkeeper/version.h"

#include <chrono>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{30000};
constexpr std::size_t kHeldBytes = 65536;

// Resolves a Location header against the address it answered.
std::string resolveLocation(const std::string& base, const std::string& location) {
    if (location.find("://") != std::string::npos)
        return location;
    const auto scheme = base.find("://");
    if (scheme == std::string::npos)
        return location;
    const auto hostEnd = base.find('/', scheme + 3);
    const auto origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
    if (location.starts_with("//"))
        return base.substr(0, scheme + 1) + location;
    if (location.starts_with("/"))
        return origin + location;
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
        for (int hop = 0; hop <= m_options.maxRedirects; ++hop) {
            if (auto allowed = checkAddress(target); !allowed.error.empty())
                return allowed;
            http::HttpRequest request;
            request.url = target;
            request.headers = {{"User-Agent", m_options.userAgent}};
            if (from > 0)
                request.headers.emplace_back("Range", "bytes=" + std::to_string(from) + "-");
            request.timeout = std::chrono::milliseconds{0}; // no overall limit: packages are large
            request.connectTimeout = kConnectTimeout;
            request.followRedirects = false;
            request.progress = [stop](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
                return !stop.stop_requested();
            };
            // The status is known only at the end, so the first bytes wait in memory: a redirect's
            // small body must never reach the caller as if it were the answer.
            std::string held;
            bool streaming = false;
            bool refused = false;
            const auto pass = [&](const char* data, std::size_t size) {
                if (!onChunk(std::span(reinterpret_cast<const std::uint8_t*>(data), size)))
                    refused = true;
                return !refused;
            };
            request.onData = [&](const char* data, std::size_t size) {
                if (streaming)
                    return pass(data, size);
                held.append(data, size);
                if (held.size() < kHeldBytes)
                    return true;
                streaming = true;
                return pass(held.data(), held.size());
            };
            auto response = m_transport->perform(request);
            if (refused)
                return sk::HttpResponse{response ? response.value().status : 0, {}};
            if (!response) {
                if (!streaming && !held.empty())
                    pass(held.data(), held.size());
                const auto& error = response.error();
                return sk::HttpResponse{0, error.details.empty() ? error.message
                                                                 : error.message + ": " + error.details};
            }
            const int status = response.value().status;
            if (status >= 300 && status < 400 && status != 304) {
                const auto location = http::findHeader(response.value().headers, "Location");
                if (location.empty())
                    return sk::HttpResponse{status, {}};
                target = resolveLocation(target, location);
                continue;
            }
            if (!streaming && !held.empty())
                pass(held.data(), held.size());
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
