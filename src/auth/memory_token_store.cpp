/*
 * Keeps refresh tokens in a member map keyed by target, where storing again replaces the earlier
 * token.
 */
#include "auth/refresh_token_store.h"

namespace sonvela::auth {

bool MemoryTokenStore::storeRefreshToken(const std::string& target, const std::string& token) {
    m_tokens[target] = token;
    return true;
}

std::optional<std::string> MemoryTokenStore::readStoredRefreshToken(const std::string& target) {
    const auto it = m_tokens.find(target);
    if (it == m_tokens.end())
        return std::nullopt;
    return it->second;
}

void MemoryTokenStore::deleteStoredRefreshToken(const std::string& target) {
    // Erasing a target that was never stored does nothing.
    m_tokens.erase(target);
}

} // namespace sonvela::auth
