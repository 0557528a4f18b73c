#pragma once
// The sign-in session as the API client's token source. Header-only so the sign-in library itself
// does not depend on the API client.

#include "api/token_source.h"
#include "auth/auth_manager.h"

namespace sonvela::auth {

/// Hands the API client the session's access token; no token unless signed in, and none after a
/// failed refresh (the error itself is the sign-in session's to report).
class ApiTokenSource final : public api::TokenSource {
public:
    explicit ApiTokenSource(AuthManager& auth) : m_auth(auth) {}

    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds minValidity) override {
        if (m_auth.state() != AuthState::SignedIn) {
            done({});
            return;
        }
        m_auth.accessToken(
            [done = std::move(done)](Result<std::string> token) {
                done(token.ok() ? std::move(token).value() : std::string());
            },
            minValidity);
    }

    /// The service forgot the session the token belongs to: the next request refreshes it first.
    void refused(const std::string& accessToken) override {
        if (m_auth.state() == AuthState::SignedIn)
            m_auth.accessTokenRefused(accessToken);
    }

    /// The API answered 401 to `rejected`: a renewed token, or none. A renewal the service refuses
    /// signs the member out first.
    void renew(const std::string& rejected, std::function<void(std::string)> done) override {
        withRenewedToken(rejected, std::move(done));
    }

    /// The API answered 401 to `rejected`: a renewed token, or none.
    void withRenewedToken(const std::string& rejected, std::function<void(std::string)> done) {
        if (m_auth.state() != AuthState::SignedIn) {
            done({});
            return;
        }
        m_auth.renewAccessToken(rejected, [done = std::move(done)](Result<std::string> token) {
            done(token.ok() ? std::move(token).value() : std::string());
        });
    }

private:
    AuthManager& m_auth;
};

} // namespace sonvela::auth
