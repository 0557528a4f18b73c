/*
 * Runs a small HTTP sign-in service inside the test process. The constructor installs an API key
 * check that runs ahead of routing, then one handler per endpoint, and starts the server last. An
 * otp request stores the address, challenge and link code that later verify and pkce requests are
 * checked against; success there, or a valid refresh, issues a new token pair. Handlers and the
 * test's own calls share this state under one mutex, and helpers whose names end in Locked expect
 * the caller to hold it.
 */
#include "fake_hosted_auth.h"

#include "auth/random_tokens.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sonvela::test {

namespace {
using json = nlohmann::json;

void sendJson(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& response, int status, const char* code, const char* message) {
    // Pairs that start with a string become object members, so this builds {"error_code": ...,
    // "msg": ...} and not an array.
    sendJson(response, status, {{"error_code", code}, {"msg", message}});
}

std::string bearerOf(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "Bearer abc" gives "abc", while a missing header or another scheme gives an empty string.
    return header.rfind("Bearer ", 0) == 0 ? header.substr(7) : std::string();
}
} // namespace

FakeHostedAuth::FakeHostedAuth(std::string tokenPrefix) : m_prefix(std::move(tokenPrefix)) {
    auto& server = m_http.server();
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        // Unhandled lets routing go on to the endpoint. A request refused here reaches no endpoint
        // handler, so it doesn't show up in count().
        if (request.get_header_value("apikey") == kAnonKey)
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(response, 401, "no_api_key", "No API key found in request");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/auth/v1/otp", [this](const httplib::Request& request, httplib::Response& response) {
        // Must come before the lock below: bump() takes the same non-recursive mutex, and calling
        // it with the lock held would deadlock.
        bump("otp");
        // With exceptions turned off, malformed JSON yields a discarded value, which fails the
        // is_object() test and is refused like any other bad body.
        const auto body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(m_mutex);
        // An absent create_user counts as true, so the request passes only when it explicitly
        // sends false.
        if (!body.is_object() || body.value("create_user", true) != false) {
            refuse(response, 400, "validation_failed", "Bad request");
            return;
        }
        m_email = body.value("email", "");
        m_challenge = body.value("code_challenge", "");
        m_redirect = request.get_param_value("redirect_to");
        // A second request replaces the code, the challenge and the address, so the earlier link
        // stops working. The serial is shared with the tokens: after link-code-1 the next pair
        // ends in 2.
        m_linkCode = "link-code-" + std::to_string(++m_serial);
        sendJson(response, 200, json::object());
    });
    server.Post("/auth/v1/verify", [this](const httplib::Request& request, httplib::Response& response) {
        bump("verify");
        const auto body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(m_mutex);
        // The empty check matters before any otp request: a body without an email would otherwise
        // equal the still empty m_email.
        if (!body.is_object() || body.value("type", "") != "email" || body.value("token", "") != kCode ||
            body.value("email", "") != m_email || m_email.empty()) {
            refuse(response, 403, "otp_expired", "Token has expired or is invalid");
            return;
        }
        sendJson(response, 200, json::parse(sessionJsonLocked()));
    });
    server.Post("/auth/v1/token", [this](const httplib::Request& request, httplib::Response& response) {
        const auto grant = request.get_param_value("grant_type");
        const auto body = json::parse(request.body, nullptr, false);
        if (grant == "pkce") {
            bump("pkce");
            std::lock_guard lock(m_mutex);
            const auto verifier = body.is_object() ? body.value("code_verifier", "") : std::string();
            // Once a code is redeemed m_linkCode is empty, and a body lacking auth_code would
            // match it without the empty check. A failed attempt leaves the code in place, so it
            // can be tried again with the right verifier.
            if (!body.is_object() || body.value("auth_code", "") != m_linkCode || m_linkCode.empty() ||
                auth::pkceChallenge(verifier) != m_challenge) {
                refuse(response, 400, "bad_code_verifier",
                       "code challenge does not match previously saved code verifier");
                return;
            }
            m_linkCode.clear(); // one use
            sendJson(response, 200, json::parse(sessionJsonLocked()));
            return;
        }
        if (grant != "refresh_token") {
            refuse(response, 400, "unsupported_grant_type", "Unsupported grant type");
            return;
        }
        bump("refresh");
        std::lock_guard lock(m_mutex);
        // Planned failures are answered before the token is looked up, so the token isn't used up
        // and the same one works afterwards. After failRefreshes(2, 503) two requests get 503 and
        // the third is judged normally.
        if (m_refreshFailures > 0) {
            --m_refreshFailures;
            refuse(response, m_refreshFailStatus, "unexpected_failure", "Service unavailable");
            return;
        }
        const auto token = body.is_object() ? body.value("refresh_token", "") : std::string();
        const auto it = m_refreshTokens.find(token);
        if (it == m_refreshTokens.end() || !it->second) {
            refuse(response, 400, "refresh_token_not_found",
                   "Invalid Refresh Token: Refresh Token Not Found");
            return;
        }
        // The entry is kept and marked as spent, so presenting the old token again is refused just
        // like an unknown one.
        it->second = false; // rotated
        sendJson(response, 200, json::parse(sessionJsonLocked()));
    });
    server.Get("/auth/v1/user", [this](const httplib::Request& request, httplib::Response& response) {
        bump("user");
        std::lock_guard lock(m_mutex);
        const auto it = m_accessTokens.find(bearerOf(request));
        if (it == m_accessTokens.end() || !it->second) {
            refuse(response, 401, "bad_jwt", "invalid JWT");
            return;
        }
        // at() can't miss here, because issueLocked() fills both access token maps together.
        const auto email = m_accessEmails.at(it->first);
        sendJson(response, 200, {{"id", email == kEmail ? kUserId : "user-of-" + email}, {"email", email}});
    });
    server.Post("/auth/v1/logout", [this](const httplib::Request& request, httplib::Response& response) {
        bump("logout");
        std::lock_guard lock(m_mutex);
        // Only records the token, empty if there was no bearer header; the token maps are left as
        // they were.
        m_loggedOut.push_back(bearerOf(request));
        response.status = 204;
    });
    m_http.start();
}

FakeHostedAuth::~FakeHostedAuth() {
    // Stops serving before the members go away. m_http is declared first and so destroyed last,
    // after the mutex and maps the handlers use.
    m_http.stop();
}

// The caller must hold m_mutex. One serial numbers both halves, so a pair is recognisable:
// tok-access-3 belongs with tok-refresh-3.
FakeHostedAuth::Issued FakeHostedAuth::issueLocked(const std::string& email) {
    ++m_serial;
    Issued issued{m_prefix + "-access-" + std::to_string(m_serial),
                  m_prefix + "-refresh-" + std::to_string(m_serial)};
    m_refreshTokens[issued.refresh] = true;
    m_accessTokens[issued.access] = true;
    m_accessEmails[issued.access] = email;
    m_issued.push_back(issued.access);
    m_issued.push_back(issued.refresh);
    return issued;
}

std::string FakeHostedAuth::sessionJsonLocked() {
    // The default address ties the new access token to kEmail, so a later user request agrees with
    // the user block written below.
    const auto issued = issueLocked();
    json session = {{"refresh_token", issued.refresh},
                    {"token_type", "bearer"},
                    {"expires_in", m_expiresIn},
                    {"user", {{"id", kUserId}, {"email", kEmail}}}};
    // The access token is still registered and listed in issuedTokens() when it is left out of the
    // answer.
    if (!m_omitAccess)
        session["access_token"] = issued.access;
    return session.dump();
}

std::string FakeHostedAuth::issueRefreshToken() {
    std::lock_guard lock(m_mutex);
    return issueLocked().refresh;
}

std::pair<std::string, std::string> FakeHostedAuth::issueSessionFor(const std::string& email) {
    std::lock_guard lock(m_mutex);
    const auto issued = issueLocked(email);
    return {issued.access, issued.refresh};
}

void FakeHostedAuth::failRefreshes(int count, int status) {
    std::lock_guard lock(m_mutex);
    m_refreshFailures = count;
    m_refreshFailStatus = status;
}

void FakeHostedAuth::setExpiresIn(int seconds) {
    std::lock_guard lock(m_mutex);
    m_expiresIn = seconds;
}

void FakeHostedAuth::omitAccessToken(bool omit) {
    std::lock_guard lock(m_mutex);
    m_omitAccess = omit;
}

std::string FakeHostedAuth::linkCode() const {
    std::lock_guard lock(m_mutex);
    return m_linkCode;
}

std::string FakeHostedAuth::lastRedirect() const {
    std::lock_guard lock(m_mutex);
    return m_redirect;
}

std::string FakeHostedAuth::lastEmail() const {
    std::lock_guard lock(m_mutex);
    return m_email;
}

int FakeHostedAuth::count(const std::string& endpoint) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(endpoint);
    // Uses find() because operator[] would insert and isn't available on a const map; an endpoint
    // not yet called counts as 0.
    return it == m_counts.end() ? 0 : it->second;
}

std::vector<std::string> FakeHostedAuth::loggedOutTokens() const {
    std::lock_guard lock(m_mutex);
    return m_loggedOut;
}

bool FakeHostedAuth::refreshTokenValid(const std::string& token) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_refreshTokens.find(token);
    return it != m_refreshTokens.end() && it->second;
}

std::vector<std::string> FakeHostedAuth::issuedTokens() const {
    std::lock_guard lock(m_mutex);
    return m_issued;
}

void FakeHostedAuth::bump(const std::string& endpoint) {
    std::lock_guard lock(m_mutex);
    ++m_counts[endpoint];
}

} // namespace sonvela::test
