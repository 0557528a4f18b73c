#include "fakeservice/sessions.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace sonvela::fakeservice {

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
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
    return session;
}

std::optional<IssuedSession> Sessions::refresh(const std::string& refreshToken) {
    std::string userId, email;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_accessByRefresh.find(refreshToken);
        if (it == m_accessByRefresh.end())
            return std::nullopt;
        const auto& old = m_byAccess.at(it->second);
        userId = old.userId;
        email = old.email;
        // The old access token stays valid until it expires, as requests may still carry it.
        m_accessByRefresh.erase(it);
    }
    return issue(userId, email);
}

std::optional<IssuedSession> Sessions::byAccessToken(const std::string& accessToken) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_byAccess.find(accessToken);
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
    m_accessByRefresh.erase(it->second.refreshToken);
    m_byAccess.erase(it);
    return true;
}

void Sessions::forgetAll() {
    std::lock_guard lock(m_mutex);
    m_byAccess.clear();
    m_accessByRefresh.clear();
}

} // namespace sonvela::fakeservice
