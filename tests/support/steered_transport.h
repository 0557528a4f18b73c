#pragma once
// The real HTTP transport with a hand on it for GUI tests against the local service: it counts the
// requests it sees by address, and a test may answer some of them itself (a failure) or hold their
// answers on the worker until it lets them go: the service has acted, and the reply arrives exactly
// when the test wants it.

#include "api/http/curl_transport.h"
#include "api/http/http_transport.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::test {

class SteeredTransport final : public http::HttpTransport {
public:
    /// The answer to give instead of the service's, or nothing to let the request through.
    using Steer = std::function<std::optional<Result<http::HttpResponse>>(const http::HttpRequest&)>;
    using Match = std::function<bool(const http::HttpRequest&)>;

    /// Answers requests from here on through `steer` first; an empty one lets all through.
    void steer(Steer steer) {
        std::lock_guard lock(m_mutex);
        m_steer = std::move(steer);
    }
    /// Holds the answers of the requests that match, once the service has given them, on their
    /// worker until `release`.
    void hold(Match match) {
        std::lock_guard lock(m_mutex);
        m_hold = std::move(match);
    }
    /// The requests that match reach the service, which acts on them, and then fail as timed out, as
    /// if the answer had come too late. An empty match loses none.
    void loseAnswers(Match match) {
        std::lock_guard lock(m_mutex);
        m_lose = std::move(match);
    }
    /// Lets every held request go on, and stops holding.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_hold = {};
        }
        m_changed.notify_all();
    }
    /// How many answers are being held right now.
    std::size_t holding() const {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }
    /// The requests seen whose address has `part` in it, held or not.
    std::size_t seen(const std::string& part) const {
        std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const auto& url : m_urls)
            n += url.find(part) != std::string::npos;
        return n;
    }

    Result<http::HttpResponse> perform(const http::HttpRequest& request) override {
        Steer steer;
        {
            std::lock_guard lock(m_mutex);
            m_urls.push_back(request.method + " " + request.url);
            steer = m_steer;
        }
        if (steer)
            if (auto answer = steer(request))
                return std::move(*answer);
        auto answer = m_real.perform(request);
        std::unique_lock lock(m_mutex);
        if (m_lose && m_lose(request))
            return Error{0, "timeout", "The server took too long to answer", {}};
        if (m_hold && m_hold(request)) {
            ++m_holding;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_hold || !m_hold(request); });
            --m_holding;
        }
        return answer;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Steer m_steer;
    Match m_hold;
    Match m_lose;
    std::size_t m_holding = 0;
    std::vector<std::string> m_urls;
    http::CurlTransport m_real;
};

} // namespace sonvela::test
