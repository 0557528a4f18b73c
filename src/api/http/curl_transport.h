#pragma once
// The libcurl implementation of HttpTransport. Each exchange uses its own easy handle, so several
// threads can perform at once; nothing is pooled between exchanges.

#include "api/http/http_transport.h"

#include <memory>
#include <string>

namespace sonvela::http {

class CurlTransport final : public HttpTransport {
public:
    struct Options {
        /// A PEM file of trust anchors used instead of the system store; empty keeps the system store.
        /// Peer and host verification stay on whatever is given here.
        std::string caFile;
    };

    CurlTransport();
    explicit CurlTransport(Options options);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    Result<HttpResponse> perform(const HttpRequest& request) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::http
