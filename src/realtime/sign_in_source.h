#pragma once
// What the realtime service needs of the sign-in session: its state, notice of each change, and
// an access token. The application plugs the sign-in session in through this seam.

#include "core/result.h"
#include "core/signal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace sonvela::realtime {

/// The sign-in session's states, with the sign-in session's own numbering.
enum class SignInState : std::int32_t { SignedOut = 0, Restoring = 1, AwaitingLink = 2, SignedIn = 3 };

class SignInSource {
public:
    using TokenDone = std::function<void(Result<std::string>)>;

    virtual ~SignInSource() = default;
    /// The current state. UI thread.
    virtual SignInState signInState() const = 0;
    /// Calls `listener` with every new state, synchronously inside the change, on the UI thread.
    [[nodiscard]] virtual Connection watchSignIn(std::function<void(SignInState)> listener) = 0;
    /// An access token valid for at least `minValidity`; `done` runs on the UI thread, at once or
    /// after a refresh. An Error with code "signed_out" means nobody is signed in.
    virtual void accessToken(std::chrono::seconds minValidity, TokenDone done) = 0;
};

} // namespace sonvela::realtime
