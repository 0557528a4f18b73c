#pragma once
// A member who is signed in for the whole test with one access token: for clients that talk to the
// local service without going through the sign-in screens.

#include "api/token_source.h"
#include "core/signal.h"
#include "realtime/sign_in_source.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace sonvela::test {

class FixedAccess final : public api::TokenSource {
public:
    explicit FixedAccess(std::string token) : m_token(std::move(token)) {}
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override {
        done(m_token);
    }

private:
    std::string m_token;
};

class SignedIn final : public realtime::SignInSource {
public:
    explicit SignedIn(std::string token) : m_token(std::move(token)) {}
    realtime::SignInState signInState() const override { return realtime::SignInState::SignedIn; }
    Connection watchSignIn(std::function<void(realtime::SignInState)> listener) override {
        return m_changed.connect(std::move(listener));
    }
    void accessToken(std::chrono::seconds, TokenDone done) override { done(m_token); }

private:
    std::string m_token;
    Signal<realtime::SignInState> m_changed;
};

} // namespace sonvela::test
