/*
 * Sessions are issued, looked up and dropped through two maps that change together under one
 * mutex: sessions by access token, and access tokens by unused refresh token. Every entry of the
 * second map leads to a session in the first, and refresh relies on that. Once keepIn has
 * succeeded, changes also go to the database before the changing method returns; until then the
 * maps are the sole record. write takes no lock itself, so its callers must hold the mutex.
 */
#include "fakeservice/sessions.h"

#include "fakeservice/sqlite_database.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace sonvela::fakeservice {

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    // RAND_bytes returns 1 on success; on another result the buffer must not become a token, so
    // this throws.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        // The high half of the byte comes first: 0xAF gives "a" (10) and then "f" (15), so 32
        // bytes make 64 characters.
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

IssuedSession Sessions::issue(const std::string& userId, const std::string& email) {
    IssuedSession session{randomToken(), randomToken(), userId, email,
                          std::chrono::system_clock::now() + kLifetime};
    std::lock_guard lock(m_mutex);
    m_byAccess[session.accessToken] = session;
    m_accessByRefresh[session.refreshToken] = session.accessToken;
    write(session, false, false);
    return session;
}

std::optional<IssuedSession> Sessions::refresh(const std::string& refreshToken) {
    std::string userId, email;
    {
        // The lock ends with this block because issue takes the same non-recursive mutex; calling
        // it from inside would deadlock.
        std::lock_guard lock(m_mutex);
        const auto it = m_accessByRefresh.find(refreshToken);
        if (it == m_accessByRefresh.end())
            return std::nullopt;
        // The reference points into m_byAccess, so it stays valid when the refresh entry is erased
        // below.
        const auto& old = m_byAccess.at(it->second);
        userId = old.userId;
        email = old.email;
        // The old access token stays valid until it expires, as requests may still carry it.
        m_accessByRefresh.erase(it);
        write(old, true, false);
    }
    return issue(userId, email);
}

std::optional<IssuedSession> Sessions::byAccessToken(const std::string& accessToken) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_byAccess.find(accessToken);
    // A session whose expiry equals the present moment already counts as expired. It stays in the
    // map, where find still returns it.
    if (it == m_byAccess.end() || it->second.expiresAt <= std::chrono::system_clock::now())
        return std::nullopt;
    return it->second;
}

std::optional<IssuedSession> Sessions::find(const std::string& accessToken) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_byAccess.find(accessToken);
    if (it == m_byAccess.end())
        return std::nullopt;
    return it->second;
}

bool Sessions::revoke(const std::string& accessToken) {
    std::lock_guard lock(m_mutex);
    const auto it = m_byAccess.find(accessToken);
    if (it == m_byAccess.end())
        return false;
    // After a refresh this token's entry is already gone and the erase does nothing. Both this and
    // write read through the iterator, so the session itself is erased last.
    m_accessByRefresh.erase(it->second.refreshToken);
    write(it->second, false, true);
    m_byAccess.erase(it);
    return true;
}

void Sessions::forgetAll() {
    std::lock_guard lock(m_mutex);
    m_byAccess.clear();
    m_accessByRefresh.clear();
    if (m_db) {
        auto cleared = m_db->transaction([](sql::Connection& c) { return c.exec("DELETE FROM sessions"); });
        if (!cleared)
            std::fprintf(stderr, "fakeservice: sessions not forgotten on disk: %s\n",
                         cleared.error().message.c_str());
    }
}

Result<Unit> Sessions::keepIn(sql::Database& db) {
    std::lock_guard lock(m_mutex);
    auto read = db.transaction([this](sql::Connection& c) -> Result<Unit> {
        if (auto made = c.exec("CREATE TABLE IF NOT EXISTS sessions (access_token TEXT PRIMARY KEY, "
                               "refresh_token TEXT UNIQUE, user_id TEXT NOT NULL, email TEXT NOT NULL, "
                               "expires_at INTEGER NOT NULL)");
            !made)
            return made;
        auto rows = c.prepare("SELECT access_token, refresh_token, user_id, email, expires_at FROM sessions");
        if (!rows)
            return rows.error();
        auto& s = rows.value();
        for (;;) {
            auto row = s.step();
            if (!row)
                return row.error();
            if (!row.value())
                return Unit{};
            IssuedSession session{s.text(0), s.text(1), s.text(2), s.text(3),
                                  std::chrono::system_clock::time_point(std::chrono::seconds(s.integer(4)))};
            // A null column marks a refresh token that was already traded, so it gets no entry.
            // This has to come before the move below, which empties the session's strings.
            if (!s.isNull(1))
                m_accessByRefresh[session.refreshToken] = session.accessToken;
            m_byAccess[session.accessToken] = std::move(session);
        }
    });
    if (!read)
        return read;
    // Set only after a successful read, so a failed keepIn leaves write without a database.
    m_db = &db;
    return Unit{};
}

void Sessions::write(const IssuedSession& session, bool refreshUsed, bool gone) {
    if (!m_db)
        return;
    auto written = m_db->transaction([&](sql::Connection& c) -> Result<Unit> {
        if (gone) {
            auto stmt = c.cached("DELETE FROM sessions WHERE access_token = ?");
            if (!stmt)
                return stmt.error();
            stmt.value()->bind(1, session.accessToken);
            return stmt.value()->run();
        }
        // One statement serves both cases: a new access token adds a row, a known one replaces its
        // row. SQLite lets a UNIQUE column hold several nulls, so many sessions can have a used
        // refresh token.
        auto stmt = c.cached("INSERT OR REPLACE INTO sessions (access_token, refresh_token, user_id, email, "
                             "expires_at) VALUES (?, ?, ?, ?, ?)");
        if (!stmt)
            return stmt.error();
        auto& s = *stmt.value();
        s.bind(1, session.accessToken);
        if (refreshUsed)
            s.bindNull(2);
        else
            s.bind(2, session.refreshToken);
        s.bind(3, session.userId).bind(4, session.email);
        // Whole seconds are stored, so a session read back can expire up to a second earlier than
        // the one issued.
        s.bind(5, std::int64_t{
                      std::chrono::duration_cast<std::chrono::seconds>(session.expiresAt.time_since_epoch())
                          .count()});
        return s.run();
    });
    if (!written)
        std::fprintf(stderr, "fakeservice: a session is kept for this run only: %s\n",
                     written.error().message.c_str());
}

} // namespace sonvela::fakeservice
