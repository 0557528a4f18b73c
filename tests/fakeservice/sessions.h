#pragma once
// The sign-in sessions the service has handed out: random access and refresh tokens per member,
// kept in the service's database when it has one, so a member stays signed in across runs.
// Safe from every server thread.

#include "core/result.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sonvela::fakeservice {

namespace sql {
class Database;
}

/// One issued session, as the sign-in endpoints describe it.
struct IssuedSession {
    std::string accessToken;
    std::string refreshToken;
    std::string userId;
    std::string email;
    std::chrono::system_clock::time_point expiresAt;
};

class Sessions {
public:
    /// How long an access token lasts.
    static constexpr std::chrono::seconds kLifetime{3600};

    /// A fresh session for the member.
    IssuedSession issue(const std::string& userId, const std::string& email);
    /// Trades a refresh token (used once) for a fresh session; nothing for an unknown one.
    std::optional<IssuedSession> refresh(const std::string& refreshToken);
    /// The session an unexpired access token belongs to.
    std::optional<IssuedSession> byAccessToken(const std::string& accessToken) const;
    /// The session an access token belongs to, expired or not.
    std::optional<IssuedSession> find(const std::string& accessToken) const;
    /// Ends the session of the access token (both of its tokens); false when unknown.
    bool revoke(const std::string& accessToken);
    /// Forgets every session, as a restart of a service that keeps them in memory does.
    void forgetAll();

    /// Reads the sessions `db` keeps and writes every later change there, before the change is
    /// answered. `db` outlives this.
    Result<Unit> keepIn(sql::Database& db);

private:
    /// Writes the session's row (or deletes it when `gone`); a failure is logged, the session
    /// then lasting for this run only.
    void write(const IssuedSession& session, bool refreshUsed, bool gone);

    sql::Database* m_db = nullptr;
    mutable std::mutex m_mutex;
    std::map<std::string, IssuedSession> m_byAccess;
    std::map<std::string, std::string> m_accessByRefresh;
};

/// 32 random bytes from the OS source, as hex.
std::string randomToken();

} // namespace sonvela::fakeservice
