#pragma once
// The exchanges with the hosted authentication service. Each call blocks for one HTTP exchange
// (at most 20 s; the code exchange may try twice) and never throws for transport or HTTP failures,
// so callers run them on a worker and get a Result back.

#include "core/result.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <string>

namespace sonvela::http {
class HttpTransport;
struct HttpResponse;
} // namespace sonvela::http
namespace sonvela::platform {
class Clock;
}

namespace sonvela::auth {

/// The service settings: base address (no trailing slash) and the publishable client key.
struct AuthConfig {
    std::string authUrl;
    std::string anonKey;
};

/// One signed-in session as the service describes it.
struct Session {
    std::string accessToken;
    std::string refreshToken;
    std::string userId;
    std::string email;
    std::chrono::system_clock::time_point expiresAt{};
};

/// What the exchanges go through: the HTTP session and the wall clock that dates expiries.
struct AuthChannel {
    http::HttpTransport& http;
    const platform::Clock& clock;
};

/// Every exchange with the service has this time limit.
inline constexpr std::chrono::milliseconds kAuthRequestTimeout{20000};

/// Asks for the sign-in e-mail (link and code) for an existing account.
Result<Unit> sendOtp(const AuthChannel& channel, const AuthConfig& config, const std::string& email,
                     const std::string& redirectTo, const std::string& codeChallenge);
/// Checks the six-digit code of the e-mail.
Result<Session> verifyOtp(const AuthChannel& channel, const AuthConfig& config, const std::string& email,
                          const std::string& token);
/// Trades the link's authorisation code and our PKCE verifier for a session; retried once after a
/// transport failure.
Result<Session> exchangeCode(const AuthChannel& channel, const AuthConfig& config,
                             const std::string& authCode, const std::string& codeVerifier);
/// Trades a refresh token for a new session.
Result<Session> refreshSession(const AuthChannel& channel, const AuthConfig& config,
                               const std::string& refreshToken);
/// Builds a session from tokens the browser handed over, reading the user they belong to.
Result<Session> fetchUser(const AuthChannel& channel, const AuthConfig& config,
                          const std::string& accessToken, const std::string& refreshToken, int expiresIn);
/// Ends the session at the service; a 401 (already ended) counts as done.
Result<Unit> logout(const AuthChannel& channel, const AuthConfig& config, const std::string& accessToken);

/// The error of a failed exchange, with the service's own code and message when its body has them.
Error errorFromResponse(const Result<http::HttpResponse>& response);
/// The session fields of the service's session object; `now` dates a relative expiry.
Session sessionFromJson(const nlohmann::json& body, std::chrono::system_clock::time_point now);

} // namespace sonvela::auth
