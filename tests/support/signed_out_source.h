#pragma once
// A sign-in nobody completes: a realtime service over it stays disconnected, so a test raises the
// live events itself.

#include "realtime/sign_in_source.h"

#include <chrono>
#include <functional>
#include <string>

namespace sonvela::test {

class SignedOutSource final : public realtime::SignInSource {
public:
    realtime::SignInState signInState() const override { return realtime::SignInState::SignedOut; }
    Connection watchSignIn(std::function<void(realtime::SignInState)> listener) override {
        return changes.connect(std::move(listener));
    }
    void accessToken(std::chrono::seconds, TokenDone done) override { done(std::string()); }
    Signal<realtime::SignInState> changes;
};

} // namespace sonvela::test
