#pragma once

namespace sonvela::auth {

/// Where the sign-in stands; other areas compare the numbers.
enum class AuthState : int {
    SignedOut = 0,    ///< no session
    Restoring = 1,    ///< the stored refresh token is being exchanged at start-up
    AwaitingLink = 2, ///< a sign-in e-mail was sent; the link or the code is awaited
    SignedIn = 3,     ///< a session is held
};

} // namespace sonvela::auth
