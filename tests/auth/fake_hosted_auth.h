#pragma once
// A hosted authentication service on 127.0.0.1 (ephemeral port) that speaks the endpoints the
// sign-in uses: it checks the key, the code, the PKCE verifier and refresh tokens, rotates tokens,
// and counts what it was asked.

#include "support/loopback_http_server.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::test {

class FakeHostedAuth {
public:
    static constexpr const char* kAnonKey = "anon-key-for-tests";
    static constexpr const char* kCode = "246810";
    static constexpr const char* kEmail = "mira@example.test";
    static constexpr const char* kUserId = "6f1c2b7e-0000-4000-8000-00000000beef";

    /// Tokens are "<prefix>-access-<n>" and "<prefix>-refresh-<n>".
    explicit FakeHostedAuth(std::string tokenPrefix = "tok");
    ~FakeHostedAuth();

    /// The base address to hand to the sign-in as its service address.
    std::string url() const { return m_http.url(); }

    /// Issues a session directly (as if signed in earlier); returns its refresh token.
    std::string issueRefreshToken();
    /// Issues a session of the account with this address; its access and refresh tokens.
    std::pair<std::string, std::string> issueSessionFor(const std::string& email);
    /// The next `count` refresh requests are answered with this status.
    void failRefreshes(int count, int status);
    /// Sessions issued from now on last this many seconds.
    void setExpiresIn(int seconds);
    /// Sessions issued from now on carry no access token (a broken answer).
    void omitAccessToken(bool omit);

    /// The authorisation code the e-mail's link carries, once an e-mail was asked for.
    std::string linkCode() const;
    /// The redirect address of the last e-mail request, as sent.
    std::string lastRedirect() const;
    std::string lastEmail() const;

    int count(const std::string& endpoint) const; ///< "otp", "verify", "pkce", "refresh", "user", "logout"
    std::vector<std::string> loggedOutTokens() const;
    bool refreshTokenValid(const std::string& token) const;
    /// Every token the service issued so far.
    std::vector<std::string> issuedTokens() const;

private:
    struct Issued {
        std::string access;
        std::string refresh;
    };
    Issued issueLocked(const std::string& email = kEmail);
    std::string sessionJsonLocked();
    void bump(const std::string& endpoint);

    LoopbackHttpServer m_http;
    mutable std::mutex m_mutex;
    std::string m_prefix;
    int m_serial = 0;
    int m_expiresIn = 3600;
    bool m_omitAccess = false;
    int m_refreshFailures = 0;
    int m_refreshFailStatus = 500;
    std::string m_challenge;
    std::string m_linkCode;
    std::string m_redirect;
    std::string m_email;
    std::map<std::string, bool> m_refreshTokens; // token -> still valid
    std::map<std::string, bool> m_accessTokens;
    std::map<std::string, std::string> m_accessEmails; // token -> its account's address
    std::vector<std::string> m_issued;
    std::vector<std::string> m_loggedOut;
    std::map<std::string, int> m_counts;
};

} // namespace sonvela::test
