#pragma once
// The one road from the client to the REST API: a request record in, a typed record or an Error
// with a sentence for the user out, delivered on the UI thread.

#include "api/http/address_policy.h"
#include "api/http/http_transport.h"
#include "api/token_source.h"
#include "core/cancel_token.h"
#include "core/executor.h"
#include "core/result.h"
#include "sdk/request.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace sonvela::api {

/// "desktop/<version> (linux)", the client text sent with every request.
std::string clientIdText();

/// A page's "items" beyond the request's "limit" are dropped before the answer is read: a service
/// that sends tens of thousands is never taken whole.
void keepToAskedPage(nlohmann::json& answer, const sdk::Request& request);

/// {0, "parse", "The service sent an answer Sonvela can't read"} for an answer the record can't take;
/// logs the request and `readerText` (the reader's own words, which name keys and types, no values).
Error unreadableAnswer(const sdk::Request& request, const std::string& readerText);

class ApiClient {
public:
    struct Config {
        std::string baseUrl;                              ///< prefixed unchanged to every request path
        std::string apiKey;                               ///< sent as "X-API-Key"
        std::string clientId;                             ///< sent as "X-Client"
        std::chrono::milliseconds timeout{30000};         ///< whole exchange
        std::chrono::milliseconds rawBodyTimeout{180000}; ///< whole exchange of a request with a raw body
        /// When set, no exchange waits longer, whatever its own limit (slow-answer runs of the local
        /// profile).
        std::optional<std::chrono::milliseconds> longestTimeout{};
    };

    /// Stores the services and the settings; makes no network contact.
    ApiClient(Executor& executor, TokenSource& tokens, http::HttpTransport& transport, Config config);
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    /// Sends the request on the worker pool and hands the answer, read into T, to `done` on the UI
    /// thread; `done` never runs when the token is cancelled first or the pool stops first. T is a
    /// response record, nlohmann::json for the answer itself, or sdk::Empty.
    template <typename T>
    void call(sdk::Request request, CancelToken token, std::function<void(Result<T>)> done);

    /// Fire and forget: a failure is only logged.
    void post(sdk::Request request);

    /// One blocking exchange on the calling thread; call<T> runs it on a worker. A 2xx answer with an
    /// empty body is an empty object for 204 and 205 and null for any other status, which read()
    /// refuses where a record is expected.
    Result<nlohmann::json> perform(const sdk::Request& request, const std::string& accessToken) const;

    /// Gives `callback` the access token to use (valid for at least `minValidity`), or an empty text.
    void withAccessToken(std::function<void(std::string)> callback, std::chrono::seconds minValidity);

    /// From here on every exchange answers "stopping" at once and transfers in flight are aborted.
    void shutdown();
    bool stopping() const { return m_stopping.load(); }

    /// Reads an answer of `perform` for `request` into T (as call<T> does): a value the record can't
    /// take is a "parse" failure with the program's own sentence, and the reader's words go to the log.
    template <typename T> static Result<T> read(Result<nlohmann::json> response, const sdk::Request& request);

private:
    /// Sends the request with `accessToken` on the worker pool. A 401 to a token that `mayRenew`
    /// renews it once and sends the request again with the new one (a service restart forgets its
    /// sessions); without a new token the session has ended and the caller gets the refusal.
    template <typename T>
    void dispatch(std::shared_ptr<const sdk::Request> request, CancelToken token,
                  std::function<void(Result<T>)> done, std::string accessToken, bool mayRenew);

    Executor& m_executor;
    TokenSource& m_tokens;
    http::HttpTransport& m_transport;
    const Config m_config;
    const Result<http::Origin> m_baseOrigin; ///< where the key and the token may go
    std::atomic<bool> m_stopping{false};
};

template <typename T>
void ApiClient::call(sdk::Request request, CancelToken token, std::function<void(Result<T>)> done) {
    // The token must outlive the exchange, so it has to stay valid for another minute.
    withAccessToken(
        [this, request = std::make_shared<const sdk::Request>(std::move(request)), token = std::move(token),
         done = std::move(done)](std::string accessToken) mutable {
            dispatch<T>(std::move(request), std::move(token), std::move(done), std::move(accessToken), true);
        },
        std::chrono::seconds(60));
}

template <typename T>
void ApiClient::dispatch(std::shared_ptr<const sdk::Request> request, CancelToken token,
                         std::function<void(Result<T>)> done, std::string accessToken, bool mayRenew) {
    m_executor.run(
        token,
        [this, request, accessToken] {
            auto answer = perform(*request, accessToken);
            // Told apart from the answer, which a page that went never hears.
            if (!answer && answer.error().status == 401 && !accessToken.empty())
                m_executor.postToUi([tokens = &m_tokens, accessToken] { tokens->refused(accessToken); });
            return read<T>(std::move(answer), *request);
        },
        [this, request, token, done = std::move(done), accessToken, mayRenew](Result<T> result) mutable {
            if (!mayRenew || result || result.error().status != 401 || accessToken.empty()) {
                done(std::move(result));
                return;
            }
            // A renewal the service refuses signs the member out before this answer, so the page that
            // asked has usually gone with the sign-out and the window says the one sentence.
            m_tokens.renew(accessToken, [this, request, token, done = std::move(done), accessToken,
                                         refusal = std::move(result).error()](std::string renewed) mutable {
                if (renewed.empty() || renewed == accessToken) {
                    if (!token.isCancelled())
                        done(std::move(refusal));
                    return;
                }
                dispatch<T>(std::move(request), std::move(token), std::move(done), std::move(renewed), false);
            });
        });
}

template <typename T>
Result<T> ApiClient::read(Result<nlohmann::json> response, const sdk::Request& request) {
    if (!response)
        return std::move(response).error();
    if constexpr (std::is_same_v<T, nlohmann::json>) {
        if (response.value().is_null()) // an empty body: callers that read the answer themselves get {}
            return Result<T>(nlohmann::json::object());
        return Result<T>(std::move(response).value());
    } else if constexpr (std::is_same_v<T, sdk::Empty>) {
        return sdk::Empty{};
    } else {
        // An empty body where a record is expected is a bad answer, never an empty record.
        if (response.value().is_null())
            return unreadableAnswer(request, "the answer is empty");
        keepToAskedPage(response.value(), request);
        try {
            T value{};
            response.value().get_to(value);
            return value;
        } catch (const std::exception& e) {
            return unreadableAnswer(request, e.what());
        }
    }
}

} // namespace sonvela::api
