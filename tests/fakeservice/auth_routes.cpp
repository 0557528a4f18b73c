/*
 * Serves the sign-in half of the fake service: requesting a code, verifying it, trading tokens,
 * looking up the user and signing out. The handlers share one ServiceState. Asking for a code may
 * leave a link in state.links; verifying the code or using the pkce grant then issues a session
 * from state.sessions, whose access token the user and logout routes look up. Handlers that need a
 * JSON body get it from authBody, which writes its own refusal.
 */
#include "fakeservice/api_replies.h"
#include "fakeservice/routes.h"

#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

// The sign-in service's own error shape, which differs from the API's.
void authError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.set_content(json{{"code", status}, {"error_code", code}, {"msg", message}}.dump(),
                    "application/json");
}

// expires_in is the whole lifetime constant, not the time left, so it is right only for a session
// that has just been issued. expires_at is an absolute time in whole seconds.
json sessionBody(const IssuedSession& session) {
    const auto expiresAt =
        std::chrono::duration_cast<std::chrono::seconds>(session.expiresAt.time_since_epoch()).count();
    return {{"access_token", session.accessToken},
            {"token_type", "bearer"},
            {"expires_in", Sessions::kLifetime.count()},
            {"expires_at", expiresAt},
            {"refresh_token", session.refreshToken},
            {"user", {{"id", session.userId}, {"email", session.email}, {"aud", "authenticated"}}}};
}

// When this returns nullopt the 400 is already in `res`, so the caller has to return without
// writing to it.
std::optional<json> authBody(const httplib::Request& req, httplib::Response& res) {
    // With exceptions off, malformed text parses to a discarded value. That isn't an object
    // either, so the one test below catches bad syntax as well as valid JSON such as `[]`.
    auto body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        authError(res, 400, "bad_json", "Could not parse request body as JSON");
        return std::nullopt;
    }
    return body;
}

// A missing key and a value of another type both give the empty string, so {"token": 123456} is
// refused as a missing token instead of throwing.
std::string stringOf(const json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool sameAddress(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char can hold.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// The handlers keep a reference to `state`, so it has to outlive the server.
void registerAuthRoutes(httplib::Server& server, ServiceState& state) {
    server.Post("/auth/v1/otp", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = authBody(req, res);
        if (!body)
            return;
        const std::string email = stringOf(*body, "email");
        if (email.empty())
            return authError(res, 400, "validation_failed", "An email address is required");
        if (!sameAddress(email, state.account.email))
            return authError(res, 422, "otp_disabled", "Signups not allowed for otp");
        // A link that isn't kept changes only the log line below; the client gets a 200 either
        // way.
        const bool linked = state.links.remember(email, req.get_param_value("redirect_to"),
                                                 stringOf(*body, "code_challenge"));
        std::fprintf(stderr, "fakeservice: sign-in e-mail \"sent\" to %s; type the seeded code%s\n",
                     email.c_str(), linked ? " or POST /dev/sign-in-link to open its link" : "");
        res.status = 200;
        res.set_content("{}", "application/json");
    });

    server.Post("/auth/v1/verify", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = authBody(req, res);
        if (!body)
            return;
        const std::string email = stringOf(*body, "email");
        const std::string token = stringOf(*body, "token");
        if (stringOf(*body, "type") != "email" || email.empty() || token.empty())
            return authError(res, 400, "validation_failed",
                             "Verify requires an email, a token and the type email");
        // A wrong address and a wrong code get the same answer. The seeded code isn't used up, so
        // it works for later sign-ins too.
        if (!sameAddress(email, state.account.email) || token != state.account.code)
            return authError(res, 403, "otp_expired", "Token has expired or is invalid");
        res.set_content(sessionBody(state.sessions.issue(state.account.userId, state.account.email)).dump(),
                        "application/json");
    });

    server.Post("/auth/v1/token", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = authBody(req, res);
        if (!body)
            return;
        // The grant comes from the query string, not the body. Without one the value is empty and
        // falls through to the last refusal.
        const std::string grant = req.get_param_value("grant_type");
        if (grant == "refresh_token") {
            auto session = state.sessions.refresh(stringOf(*body, "refresh_token"));
            if (!session)
                return authError(res, 400, "refresh_token_not_found",
                                 "Invalid Refresh Token: Refresh Token Not Found");
            return res.set_content(sessionBody(*session).dump(), "application/json");
        }
        if (grant == "pkce") {
            // The exchange only tells whether code and verifier belong together; the session is
            // then issued for the seeded account.
            if (!state.links.exchange(stringOf(*body, "auth_code"), stringOf(*body, "code_verifier")))
                return authError(res, 404, "flow_state_not_found",
                                 "invalid flow state, no valid flow state found");
            return res.set_content(
                sessionBody(state.sessions.issue(state.account.userId, state.account.email)).dump(),
                "application/json");
        }
        authError(res, 400, "unsupported_grant_type", "Unsupported grant type");
    });

    server.Get("/auth/v1/user", [&state](const httplib::Request& req, httplib::Response& res) {
        auto session = state.sessions.byAccessToken(bearerOf(req));
        if (!session)
            return authError(res, 401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        res.set_content(
            json{{"id", session->userId}, {"email", session->email}, {"aud", "authenticated"}}.dump(),
            "application/json");
    });

    server.Post("/auth/v1/logout", [&state](const httplib::Request& req, httplib::Response& res) {
        // Revoking by access token has to end the session's refresh token as well.
        if (!state.sessions.revoke(bearerOf(req)))
            return authError(res, 401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        res.status = 204;
    });
}

} // namespace sonvela::fakeservice
