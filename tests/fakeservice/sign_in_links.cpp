/*
 * A sign-in goes through remember, open and exchange, which share a single pending attempt under
 * one mutex. An empty code in that attempt means its link has not been opened yet. s256Challenge
 * brings the verifier into the form in which the client's challenge was kept, so the two can be
 * compared.
 */
#include "fakeservice/sign_in_links.h"

#include "fakeservice/sessions.h"

#include <openssl/sha.h>

#include <regex>

namespace sonvela::fakeservice {

std::string s256Challenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (const unsigned char byte : digest) {
        bits = (bits << 8) | byte;
        held += 8;
        // The 256 bits of the digest give 42 full groups of six and leave 4 bits over.
        while (held >= 6) {
            held -= 6;
            out += kAlphabet[(bits >> held) & 63];
        }
    }
    // The 4 leftover bits are shifted up by 2 to fill a last group, making 43 characters.
    if (held > 0)
        out += kAlphabet[(bits << (6 - held)) & 63];
    return out;
}

bool SignInLinks::remember(const std::string& email, const std::string& redirectTo,
                           const std::string& challenge) {
    // Like a hosted service's allow-list ("http://127.0.0.1:*/sonvela/callback?state=*"), the
    // address must be the client's callback on this computer with its state value and nothing else:
    // no other host, path or query.
    static const std::regex loopback(
        R"(^http://127\.0\.0\.1:(\d{1,5})(/sonvela/callback\?state=[A-Za-z0-9_-]{1,128})$)");
    std::smatch match;
    std::lock_guard lock(m_mutex);
    // Cleared before the checks, so a refused address also cancels the link that was waiting.
    m_pending.reset();
    if (!std::regex_match(redirectTo, match, loopback))
        return false;
    // The pattern allows at most five digits, so stoi can't fail or overflow; 99999 gets this far
    // and is refused by the range check.
    const int port = std::stoi(match[1].str());
    if (port < 1 || port > 65535)
        return false;
    m_pending = Pending{email, port, match[2].str(), challenge, {}};
    return true;
}

std::optional<OpenedLink> SignInLinks::open() {
    std::lock_guard lock(m_mutex);
    if (!m_pending)
        return std::nullopt;
    // The e-mail holds one link: opening it again brings the same code.
    if (m_pending->code.empty())
        m_pending->code = randomToken();
    const char joiner = m_pending->target.find('?') == std::string::npos ? '?' : '&';
    return OpenedLink{m_pending->port, m_pending->target + joiner + "code=" + m_pending->code};
}

std::optional<std::string> SignInLinks::exchange(const std::string& code, const std::string& verifier) {
    std::lock_guard lock(m_mutex);
    // Without the empty test, an empty code would match a link nobody has opened. A wrong code
    // leaves the attempt waiting.
    if (!m_pending || m_pending->code.empty() || code != m_pending->code)
        return std::nullopt;
    // Copied first, because the reset destroys the attempt whose challenge and address are still
    // needed.
    const Pending used = *m_pending;
    m_pending.reset();
    if (s256Challenge(verifier) != used.challenge)
        return std::nullopt;
    return used.email;
}

} // namespace sonvela::fakeservice
