#pragma once
// The sign-in session as the realtime service sees it. Header-only so the sign-in library itself
// does not depend on the realtime service.

#include "auth/auth_manager.h"
#include "realtime/sign_in_source.h"

namespace sonvela::auth {

class RealtimeSignIn final : public realtime::SignInSource {
public:
    explicit RealtimeSignIn(AuthManager& auth) : m_auth(auth) {}

    realtime::SignInState signInState() const override {
        return static_cast<realtime::SignInState>(static_cast<int>(m_auth.state()));
    }
    [[nodiscard]] Connection watchSignIn(std::function<void(realtime::SignInState)> listener) override {
        return m_auth.stateChanged.connect([listener = std::move(listener)](AuthState state) {
            listener(static_cast<realtime::SignInState>(static_cast<int>(state)));
        });
    }
    void accessToken(std::chrono::seconds minValidity, TokenDone done) override {
        m_auth.accessToken(std::move(done), minValidity);
    }

private:
    AuthManager& m_auth;
};

} // namespace sonvela::auth
