#pragma once
// Where the API client gets the access token it sends. The sign-in session supplies it; until a
// member signs in, requests go out without one.

#include <chrono>
#include <functional>
#include <string>

namespace sonvela::api {

/// Supplies the access token for a request.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    /// Calls `done` once with a token that stays valid for at least `minValidity`, or with an empty
    /// text when there is none (signed out, or a refresh failed). `done` may run at once on the
    /// calling thread or later on the UI thread.
    virtual void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds minValidity) = 0;
    /// The API answered 401 to `accessToken` (on the UI thread): the service no longer takes it,
    /// whatever its expiry says.
    virtual void refused(const std::string& accessToken) { (void)accessToken; }
};

/// The source used while nobody can be signed in: always no token.
class NoTokenSource final : public TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override { done({}); }
};

} // namespace sonvela::api
