#pragma once
// The one owner of the member's session with the hosted authentication service: it signs in by
// link or code, keeps the refresh token in the credential store, refreshes the access token for
// whoever asks, and signs out. UI thread only; blocking work goes to the worker pool, and the
// link wait has a thread of its own.

#include "auth/auth_state.h"
#include "auth/hosted_auth.h"
#include "auth/loopback_server.h"
#include "core/cancel_token.h"
#include "core/result.h"
#include "core/signal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela {
class Executor;
}
namespace sonvela::http {
class HttpTransport;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::auth {

class LinkWait;
class RefreshTokenStore;

/// What the session reaches the outside through; tests pass fakes and shorter waits.
struct AuthServices {
    std::shared_ptr<http::HttpTransport> http;
    std::shared_ptr<RefreshTokenStore> store;
    const platform::Clock* clock = nullptr; ///< null means the system clock
    std::chrono::milliseconds linkWait = std::chrono::seconds(900);
    LoopbackPorts ports;
    /// First pause after a refresh that failed without ending the session; doubles up to the cap.
    std::chrono::seconds refreshBackoff{5};
    std::chrono::seconds refreshBackoffCap{300};
};

class AuthManager {
public:
    using TokenCallback = std::function<void(Result<std::string>)>;
    using DoneCallback = std::function<void(Result<Unit>)>;

    AuthManager(Executor& executor, AuthConfig config, std::string clientName, AuthServices services);
    /// Stops a pending link listener and drops waiting callbacks uncalled.
    ~AuthManager();
    AuthManager(const AuthManager&) = delete;
    AuthManager& operator=(const AuthManager&) = delete;

    /// Told every change of state.
    Signal<AuthState> stateChanged;
    /// Told when a sign-in link came back without signing in.
    Signal<> linkFailed;

    /// Reads the stored refresh token off the UI thread and exchanges it for a session; the state
    /// is Restoring meanwhile. `done` gets true when signed in, false when nothing was stored or the
    /// exchange failed; it runs on the UI thread once the answer is in (at once while stopping).
    void restore(std::function<void(bool)> done);
    /// An access token valid for at least `minValidity`, refreshing first when needed (one refresh
    /// at a time); the signed_out error when nobody is signed in. May answer inside the call.
    void accessToken(TokenCallback callback, std::chrono::seconds minValidity);
    /// The API refused `rejected` (a 401): unless a newer token is held already, refreshes and
    /// answers like accessToken.
    void renewAccessToken(const std::string& rejected, TokenCallback callback);
    /// The API refused `rejected` (a 401) although its expiry is ahead: unless a newer token is held,
    /// the next accessToken refreshes first, as for an expired one.
    void accessTokenRefused(const std::string& rejected);
    /// Ends the session here and at the service and forgets the stored refresh token.
    void signOut();
    /// Abandons a pending link or code sign-in.
    void cancelSignIn();
    /// The exit sequence: nothing new starts, a pending link stops, an awaited link ends signed out.
    void shutdown();

    /// Asks for the sign-in e-mail and listens for its link on the loopback address.
    void sendMagicLink(const std::string& email, DoneCallback done);
    /// Signs in with the six-digit code of the last e-mail.
    void verifyCode(const std::string& code, DoneCallback done);

    AuthState state() const { return m_state.load(); }
    const std::string& userId() const { return m_session.userId; }
    const std::string& email() const { return m_session.email; }
    /// True once the service refused a refresh, or the stored session at a restore, and the session
    /// ended here, until the next sign-in: the member did not ask to be signed out.
    bool sessionRefused() const { return m_sessionRefused; }
    /// True while a link sign-in listens for the browser.
    bool listeningForLink() const { return m_loopback != nullptr; }

private:
    struct UiHandoff;
    void onStoredToken(std::optional<std::string> stored, std::function<void(bool)> done);
    void setState(AuthState state);
    void setSession(Session session);
    /// Tells the browser's page whether the link signed in (absent: the attempt just ended), then
    /// stops the loopback server.
    void stopListening(std::optional<bool> signedIn = std::nullopt);
    void startRefresh();
    void onRefreshed(Result<Session> result);
    void waitForCallback();
    void onLinkResult(std::optional<CallbackResult> result);
    void onLinkFailed(const std::string& message);
    void onLinkWaitEnded();
    static Error signedOutError();
    static Error stoppingError();

    Executor& m_executor;
    const AuthConfig m_config;
    const std::string m_clientName;
    const AuthServices m_services;
    const platform::Clock& m_clock;

    Session m_session;
    std::atomic<AuthState> m_state{AuthState::SignedOut};
    std::shared_ptr<LoopbackServer> m_loopback;
    std::unique_ptr<LinkWait> m_linkWait;
    std::string m_pendingEmail;
    std::string m_codeVerifier;
    CancelToken m_signInToken;
    CancelToken m_sessionToken;
    std::vector<TokenCallback> m_refreshWaiters;
    // After a refresh fails without ending the session, the next one waits until here.
    std::chrono::steady_clock::time_point m_refreshRetryAt{};
    std::chrono::seconds m_refreshDelay{0};
    Error m_lastRefreshError;
    bool m_stopping = false;
    bool m_sessionRefused = false;
    // Answers of the credential store's own thread reach the UI thread through this while the pool runs.
    std::shared_ptr<UiHandoff> m_handoff;
};

} // namespace sonvela::auth
