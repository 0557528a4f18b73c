#pragma once
// An HttpTransport for tests that need no socket: it records every request and answers through a
// handler the test sets (by default an empty 200).

#include "api/http/http_transport.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace sonvela::test {

class FakeHttpTransport final : public http::HttpTransport {
public:
    using Handler = std::function<Result<http::HttpResponse>(const http::HttpRequest&)>;

    /// Replaces how requests are answered.
    void onRequest(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    /// Answers every request with this status and body.
    void respond(int status, std::string body, http::Headers headers = {}) {
        onRequest([=](const http::HttpRequest&) -> Result<http::HttpResponse> {
            return http::HttpResponse{status, headers, body, {}};
        });
    }
    /// Fails every request with this transport error.
    void fail(Error error) {
        onRequest([=](const http::HttpRequest&) -> Result<http::HttpResponse> { return error; });
    }

    Result<http::HttpResponse> perform(const http::HttpRequest& request) override {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            handler = m_handler;
        }
        if (!handler)
            return http::HttpResponse{200, {}, {}, request.url};
        return handler(request);
    }

    /// Copies of the requests seen so far, oldest first.
    std::vector<http::HttpRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<http::HttpRequest> m_requests;
};

} // namespace sonvela::test
