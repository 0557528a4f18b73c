#include "auth/auth_manager.h"

#include "auth/link_wait.h"
#include "auth/random_tokens.h"
#include "auth/refresh_token_store.h"
#include "core/executor.h"
#include "platform/clock.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace sonvela::auth {

namespace {

bool endsSession(const Error& error) {
    return error.status == 400 || error.status == 401;
}

// What the browser sends back is outside text; it reaches the log on one line and cut short.
std::string loggable(const std::string& text) {
    constexpr std::size_t kLimit = 200;
    std::string out = text.substr(0, kLimit);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return out;
}

// Addresses compare without regard to ASCII case, as the service keeps them.
bool sameEmailAddress(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// What a withdrawn attempt's work answers; nobody hears it, as the attempt's token is cancelled.
Error withdrawnSignIn() {
    return Error{0, "cancelled", "The sign-in was cancelled", {}};
}

} // namespace

// The store may answer after the manager and the pool are gone; what it hands over then is dropped.
struct AuthManager::UiHandoff {
    std::mutex mutex;
    Executor* executor = nullptr;

    void post(Executor::Task task) {
        std::lock_guard lock(mutex);
        if (executor)
            executor->postToUi(std::move(task));
    }
    void close() {
        std::lock_guard lock(mutex);
        executor = nullptr;
    }
};

AuthManager::AuthManager(Executor& executor, AuthConfig config, std::string clientName, AuthServices services)
    : m_executor(executor), m_config(std::move(config)), m_clientName(std::move(clientName)),
      m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : platform::systemClock()),
      m_handoff(std::make_shared<UiHandoff>()) {
    if (!m_services.http || !m_services.store)
        throw std::invalid_argument("AuthManager needs a transport and a store");
    m_handoff->executor = &m_executor;
}

AuthManager::~AuthManager() {
    m_handoff->close();
    m_signInToken.cancel();
    m_sessionToken.cancel();
    if (m_loopback)
        m_loopback->stop();
    m_linkWait.reset();
    m_refreshWaiters.clear();
}

Error AuthManager::signedOutError() {
    return Error{401, "signed_out", "You're signed out", {}};
}

Error AuthManager::stoppingError() {
    return Error{0, "stopping", "Sonvela is closing", {}};
}

void AuthManager::setState(AuthState state) {
    if (m_state.load() == state)
        return;
    m_state = state;
    stateChanged.emit(state);
}

void AuthManager::setSession(Session session) {
    if (session.userId.empty())
        session.userId = m_session.userId;
    if (session.email.empty())
        session.email = m_session.email;
    // An answer without a refresh token keeps the one we hold: dropping it would make the next
    // refresh fail and sign the member out.
    const bool newRefreshToken = !session.refreshToken.empty();
    if (!newRefreshToken)
        session.refreshToken = m_session.refreshToken;
    m_session = std::move(session);
    m_sessionRefused = false;
    if (newRefreshToken && !m_services.store->storeRefreshToken(m_clientName, m_session.refreshToken))
        spdlog::error("auth: the refresh token could not be stored");
    stopListening(true);
    if (m_state.load() != AuthState::SignedIn)
        spdlog::info("auth: signed in");
    setState(AuthState::SignedIn);
}

void AuthManager::stopListening(std::optional<bool> signedIn) {
    if (!m_loopback)
        return;
    if (signedIn)
        m_loopback->finish(*signedIn);
    else
        m_loopback->cancelWait();
    m_linkWait.reset();
    auto server = std::move(m_loopback);
    m_loopback.reset();
    // Stopping joins the server's thread, which may wait for a request in progress.
    m_executor.post([server = std::move(server)] { server->stop(); });
}

void AuthManager::cancelSignIn() {
    m_signInToken.cancel();
    stopListening();
    if (m_state.load() == AuthState::AwaitingLink)
        setState(AuthState::SignedOut);
}

void AuthManager::shutdown() {
    m_stopping = true;
    m_handoff->close();
    cancelSignIn();
}

void AuthManager::restore(std::function<void(bool)> done) {
    if (m_stopping) {
        if (done)
            done(false);
        return;
    }
    // A keyring read can take as long as its unlock prompt stays open: the window goes on meanwhile.
    setState(AuthState::Restoring);
    const CancelToken token = m_sessionToken;
    m_services.store->readStoredRefreshTokenLater(
        m_clientName, [this, handoff = m_handoff, token,
                       done = std::move(done)](std::optional<std::string> stored) mutable {
            handoff->post([this, token, done = std::move(done), stored = std::move(stored)]() mutable {
                if (!token.isCancelled())
                    onStoredToken(std::move(stored), std::move(done));
            });
        });
}

void AuthManager::onStoredToken(std::optional<std::string> stored, std::function<void(bool)> done) {
    if (!stored || stored->empty() || m_stopping) {
        if (m_state.load() == AuthState::Restoring)
            setState(AuthState::SignedOut);
        if (done)
            done(false);
        return;
    }
    m_executor.run(
        m_sessionToken,
        [http = m_services.http, clock = &m_clock, config = m_config, token = *stored] {
            return refreshSession(AuthChannel{*http, *clock}, config, token);
        },
        [this, done = std::move(done)](Result<Session> result) {
            if (!result) {
                const auto& error = result.error();
                spdlog::warn("auth: restore failed ({} {})", error.status, error.code);
                // A refused stored session is news to the member; a network that is down is not.
                m_sessionRefused = endsSession(error);
                if (m_sessionRefused)
                    m_services.store->deleteStoredRefreshToken(m_clientName);
                setState(AuthState::SignedOut);
                if (done)
                    done(false);
                return;
            }
            setSession(std::move(result).value());
            if (done)
                done(true);
        });
}

void AuthManager::accessToken(TokenCallback callback, std::chrono::seconds minValidity) {
    if (m_session.accessToken.empty()) {
        callback(signedOutError());
        return;
    }
    const auto now = m_clock.wallNow();
    if (now + minValidity < m_session.expiresAt) {
        callback(m_session.accessToken);
        return;
    }
    if (m_stopping) {
        callback(stoppingError());
        return;
    }
    // Backing off after failed refreshes: a token that still works is better than none, and an
    // expired one gets the last refresh's error without another request.
    if (m_refreshWaiters.empty() && m_clock.now() < m_refreshRetryAt) {
        if (now < m_session.expiresAt)
            callback(m_session.accessToken);
        else
            callback(m_lastRefreshError);
        return;
    }
    m_refreshWaiters.push_back(std::move(callback));
    if (m_refreshWaiters.size() == 1)
        startRefresh();
}

void AuthManager::accessTokenRefused(const std::string& rejected) {
    // A token already replaced was refused for its age; the new one stands.
    if (!m_session.accessToken.empty() && m_session.accessToken == rejected)
        m_session.expiresAt = {};
}

void AuthManager::renewAccessToken(const std::string& rejected, TokenCallback callback) {
    if (!m_session.accessToken.empty() && m_session.accessToken == rejected) {
        // The service no longer takes it, whatever its expiry says; a refresh also ends any back-off.
        m_session.expiresAt = {};
        m_refreshRetryAt = {};
    }
    accessToken(std::move(callback), std::chrono::seconds(0));
}

void AuthManager::startRefresh() {
    m_executor.run(
        m_sessionToken,
        [http = m_services.http, clock = &m_clock, config = m_config, token = m_session.refreshToken] {
            return refreshSession(AuthChannel{*http, *clock}, config, token);
        },
        [this](Result<Session> result) { onRefreshed(std::move(result)); });
}

void AuthManager::onRefreshed(Result<Session> result) {
    auto waiters = std::move(m_refreshWaiters);
    m_refreshWaiters.clear();
    if (!result) {
        const Error error = result.error();
        if (endsSession(error)) {
            spdlog::warn("auth: the session was refused ({} {}), signing out", error.status, error.code);
            m_sessionRefused = true;
            signOut();
        } else {
            m_refreshDelay = m_refreshDelay.count() == 0
                                 ? m_services.refreshBackoff
                                 : std::min(m_refreshDelay * 2, m_services.refreshBackoffCap);
            m_refreshRetryAt = m_clock.now() + m_refreshDelay;
            m_lastRefreshError = error;
            spdlog::warn("auth: refresh failed ({} {}), next try in {} s", error.status, error.code,
                         m_refreshDelay.count());
        }
        for (auto& waiter : waiters)
            waiter(error);
        return;
    }
    m_refreshDelay = std::chrono::seconds(0);
    m_refreshRetryAt = {};
    setSession(std::move(result).value());
    const std::string token = m_session.accessToken;
    for (auto& waiter : waiters)
        waiter(token);
}

void AuthManager::signOut() {
    cancelSignIn();
    m_sessionToken.cancel();
    m_sessionToken = CancelToken();
    auto waiters = std::move(m_refreshWaiters);
    m_refreshWaiters.clear();
    for (auto& waiter : waiters)
        waiter(signedOutError());
    if (!m_session.accessToken.empty()) {
        m_executor.post(
            [http = m_services.http, clock = &m_clock, config = m_config, token = m_session.accessToken] {
                (void)logout(AuthChannel{*http, *clock}, config, token);
            });
    }
    m_services.store->deleteStoredRefreshToken(m_clientName);
    m_session = Session{};
    m_refreshDelay = std::chrono::seconds(0);
    m_refreshRetryAt = {};
    setState(AuthState::SignedOut);
}

void AuthManager::sendMagicLink(const std::string& email, DoneCallback done) {
    if (m_stopping) {
        if (done)
            done(stoppingError());
        return;
    }
    m_signInToken.cancel();
    m_signInToken = CancelToken();
    stopListening();
    PkcePair pair;
    try {
        auto server = std::make_shared<LoopbackServer>(m_services.ports);
        if (server->listenOnLoopback())
            m_loopback = std::move(server);
        pair = makePkcePair();
    } catch (const std::exception& e) {
        spdlog::error("auth: couldn't prepare the sign-in link ({})", e.what());
        cancelSignIn();
        if (done)
            done(Error{0, "random", "Couldn't prepare a secure sign-in link", {}});
        return;
    }
    m_pendingEmail = email;
    m_codeVerifier = pair.verifier;
    const std::string redirect = m_loopback ? m_loopback->loopbackRedirectUri() : std::string();
    const CancelToken token = m_signInToken;
    m_executor.run(
        token,
        [http = m_services.http, clock = &m_clock, config = m_config, email, redirect,
         challenge = pair.challenge] {
            return sendOtp(AuthChannel{*http, *clock}, config, email, redirect, challenge);
        },
        [this, token, done = std::move(done)](Result<Unit> result) {
            if (!result) {
                cancelSignIn();
                if (done)
                    done(std::move(result).error());
                return;
            }
            setState(AuthState::AwaitingLink);
            if (done)
                done(Unit{});
            if (!token.isCancelled() && m_loopback)
                waitForCallback();
        });
}

void AuthManager::waitForCallback() {
    auto server = m_loopback;
    m_linkWait.reset();
    m_linkWait = std::make_unique<LinkWait>(m_executor, server, m_services.linkWait, m_clock, m_signInToken,
                                            [this, server](std::optional<CallbackResult> result) {
                                                // A server that was stopped meanwhile belongs to an attempt
                                                // that is over.
                                                if (m_loopback != server)
                                                    return;
                                                if (!result) {
                                                    onLinkWaitEnded();
                                                    return;
                                                }
                                                onLinkResult(std::move(result));
                                            });
}

void AuthManager::onLinkResult(std::optional<CallbackResult> result) {
    if (!result->error.empty()) {
        onLinkFailed(result->error + " " + result->errorDescription);
        return;
    }
    m_executor.run(
        m_signInToken,
        [http = m_services.http, clock = &m_clock, config = m_config, result = std::move(*result),
         verifier = m_codeVerifier, token = m_signInToken]() -> Result<Session> {
            // A sign-in cancelled before a worker came here trades nothing: the service would issue
            // a session that nobody keeps.
            if (token.isCancelled())
                return withdrawnSignIn();
            const AuthChannel channel{*http, *clock};
            if (!result.code.empty())
                return exchangeCode(channel, config, result.code, verifier);
            return fetchUser(channel, config, result.accessToken, result.refreshToken, result.expiresIn);
        },
        [this, email = m_pendingEmail](Result<Session> session) {
            if (!session) {
                onLinkFailed(std::to_string(session.error().status) + " " + session.error().code);
                return;
            }
            // Whoever reaches the callback could hand over some other account's tokens: only the
            // account of the address asked for signs in.
            if (email.empty() || !sameEmailAddress(session.value().email, email)) {
                onLinkFailed("the tokens belong to another account");
                return;
            }
            setSession(std::move(session).value());
        });
}

void AuthManager::onLinkFailed(const std::string& message) {
    spdlog::warn("auth: the link didn't sign in ({})", loggable(message));
    stopListening(false);
    linkFailed.emit();
}

void AuthManager::onLinkWaitEnded() {
    // Nothing reads a visit any more: the server stops, so a late one is refused rather than told
    // it signed in. The code of the e-mail still can.
    spdlog::info("auth: no browser came back in time; the link no longer signs in");
    stopListening();
}

void AuthManager::verifyCode(const std::string& code, DoneCallback done) {
    if (m_stopping) {
        if (done)
            done(stoppingError());
        return;
    }
    // A code typed after an attempt was cancelled starts a new one, so it still gets an answer.
    if (m_signInToken.isCancelled())
        m_signInToken = CancelToken();
    m_executor.run(
        m_signInToken,
        [http = m_services.http, clock = &m_clock, config = m_config, email = m_pendingEmail, code,
         token = m_signInToken]() -> Result<Session> {
            if (token.isCancelled())
                return withdrawnSignIn();
            return verifyOtp(AuthChannel{*http, *clock}, config, email, code);
        },
        [this, done = std::move(done)](Result<Session> result) {
            if (!result) {
                if (done)
                    done(std::move(result).error());
                return;
            }
            setSession(std::move(result).value());
            if (done)
                done(Unit{});
        });
}

} // namespace sonvela::auth
