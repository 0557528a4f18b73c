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
    /// The API answered 401 to `rejected` (on the UI thread): `done` gets a renewed token to send the
    /// request again with, or an empty text when there is none, the session having ended. By default
    /// there is none.
    virtual void renew(const std::string& rejected, std::function<void(std::string)> done) {
        (void)rejected;
        done({});
    }
};

/// The source used while nobody can be signed in: always no token.
class NoTokenSource final : public TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override { done({}); }
};

} // namespace sonvela::api
