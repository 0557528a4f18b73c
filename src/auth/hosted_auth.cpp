/*
 * Builds the HTTP requests of sign-in, refresh, user lookup and sign-out, and turns the answers
 * into a session, a plain success or an error. The calls keep nothing between them: the channel
 * brings the transport and the clock, the config the service's address and key, and the caller
 * holds the tokens. The calls that expect a session from the token or verify paths share one
 * route: JSON body out, status and shape checked, fields read, access token vetted. Failures reach
 * the caller as Error values, with status 0 when no usable HTTP answer was involved.
 */
#include "auth/hosted_auth.h"

#include "api/http/http_transport.h"
#include "core/json_depth.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace sonvela::auth {

namespace {

using json = nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// In nanoseconds this is 9.0e18, just under the roughly 9.22e18 that a signed 64-bit count can
// hold.
constexpr double kLatestExpiry = 9.0e9; // seconds since 1970, in the 23rd century
constexpr const char* kUnreadable = "The sign-in server sent something unreadable";

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "é" (C3 A9) gives
// "%C3%A9". The bytes are read as unsigned because a negative char would index outside kHex.
std::string percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Names and values are escaped, but the path is appended as it stands, so it must already be fit
// for a URL. The first pair follows '?', later ones '&'; an empty query adds nothing.
std::string buildUrl(const AuthConfig& config, const std::string& path, const Query& query) {
    std::string url = config.authUrl + path;
    char separator = '?';
    for (const auto& [name, value] : query) {
        url += separator;
        url += percentEncode(name) + "=" + percentEncode(value);
        separator = '&';
    }
    return url;
}

// A token goes into a header as it stands, so anything outside visible ASCII (a line break above
// all) would let the value reshape the request.
bool headerSafe(const std::string& value) {
    // An empty string passes, so callers that need a token test for emptiness as well.
    for (const unsigned char c : value)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

Error unsafeTokenError() {
    return Error{0, "parse", kUnreadable, {}};
}

http::HttpRequest baseRequest(const AuthConfig& config, std::string method, std::string url) {
    http::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.emplace_back("apikey", config.anonKey);
    request.timeout = kAuthRequestTimeout;
    // A 3xx answer comes back as it is, and isSuccess then counts it as a failure.
    request.followRedirects = false;
    return request;
}

// The body goes out compact, UTF-8 as it stands; text that is not UTF-8 is refused here instead
// of throwing out of the worker.
Result<http::HttpRequest> jsonRequest(const AuthConfig& config, const std::string& path, const Query& query,
                                      const json& body) {
    auto request = baseRequest(config, "POST", buildUrl(config, path, query));
    request.headers.emplace_back("Content-Type", "application/json");
    try {
        request.body = body.dump();
    } catch (const json::exception&) {
        return Error{0, "encoding", "The text contains characters that can't be sent", {}};
    }
    return request;
}

// An error here has two possible origins: a body that couldn't be encoded, in which case nothing
// was sent, or the transport. Callers tell them apart by the code "encoding".
Result<http::HttpResponse> postJson(const AuthChannel& channel, const AuthConfig& config,
                                    const std::string& path, const Query& query, const json& body) {
    auto request = jsonRequest(config, path, query, body);
    if (!request)
        return request.error();
    return channel.http.perform(request.value());
}

bool isSuccess(const Result<http::HttpResponse>& response) {
    // Integer division keeps exactly 200 to 299: 204 / 100 is 2, 302 / 100 is 3.
    return response.ok() && response.value().status / 100 == 2;
}

Result<json> jsonObjectFromResponse(const Result<http::HttpResponse>& response) {
    if (!isSuccess(response))
        return errorFromResponse(response);
    const auto& text = response.value().body;
    // Text nested too deeply never reaches the parser. It becomes the same discarded value that
    // parse returns for malformed text with exceptions turned off, so the one is_object test below
    // refuses both, along with arrays and bare values.
    auto body = jsonDepthWithin(text) ? json::parse(text, nullptr, false) : json(json::value_t::discarded);
    if (!body.is_object())
        return Error{response.value().status, "parse", kUnreadable, {}};
    return body;
}

// A 2xx answer that carries no access token is not a session: treating it as one would leave the
// program "signed in" with nothing to send.
Result<Session> sessionFromResponse(const AuthChannel& channel, const Result<http::HttpResponse>& response) {
    auto body = jsonObjectFromResponse(response);
    if (!body)
        return std::move(body).error();
    Session session;
    try {
        // A lifetime given as expires_in counts from this moment, after the answer has arrived.
        session = sessionFromJson(body.value(), channel.clock.wallNow());
    } catch (const json::exception&) {
        return Error{response.value().status, "parse", kUnreadable, {}};
    }
    // The access token later goes into an Authorization header, so it is vetted before any caller
    // can store it.
    if (session.accessToken.empty() || !headerSafe(session.accessToken))
        return Error{response.value().status, "parse", kUnreadable, {}};
    return session;
}

// A missing key and a value of another type, null included, both give an empty string, so optional
// fields never throw.
std::string stringOr(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Expects a response that failed. Any transport error is relabelled "network" with status 0, which
// callers rely on to recognise being offline.
Error errorFromResponse(const Result<http::HttpResponse>& response) {
    if (!response.ok())
        return Error{0, "network", response.error().message, {}};
    const auto& answer = response.value();
    // These defaults stand when the body is too deep, isn't a JSON object or lacks the fields
    // below: a bare 503 gives the code "http_503".
    Error error{answer.status, "http_" + std::to_string(answer.status), "Request failed", {}};
    if (!jsonDepthWithin(answer.body))
        return error;
    const auto body = json::parse(answer.body, nullptr, false);
    if (!body.is_object())
        return error;
    // The first key holding a string wins, and numbers are passed over: with "code": 400 and
    // "error_code": "expired", the code is "expired". The message is picked the same way,
    // independently of the code.
    for (const char* key : {"error_code", "error", "code"}) {
        const auto it = body.find(key);
        if (it != body.end() && it->is_string()) {
            error.code = it->get<std::string>();
            break;
        }
    }
    for (const char* key : {"msg", "error_description", "message"}) {
        const auto it = body.find(key);
        if (it != body.end() && it->is_string()) {
            error.message = it->get<std::string>();
            break;
        }
    }
    return error;
}

// Missing tokens are left empty for the caller to judge. An expires_in that isn't a number throws
// a json exception, so callers must be ready to catch it.
Session sessionFromJson(const json& body, std::chrono::system_clock::time_point now) {
    Session session;
    session.accessToken = stringOr(body, "access_token");
    session.refreshToken = stringOr(body, "refresh_token");
    const auto expiresAt = body.find("expires_at");
    // An absolute expiry takes precedence over a lifetime; one that isn't a number is ignored and
    // expires_in is tried instead.
    if (expiresAt != body.end() && expiresAt->is_number()) {
        // Clamped so a wild value cannot overflow the clock's nanosecond count.
        const double seconds = std::clamp(expiresAt->get<double>(), 0.0, kLatestExpiry);
        session.expiresAt =
            std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
    } else {
        // Read as an int; a number past the int range is held at its end rather than wrapped.
        int expiresIn = 3600;
        if (const auto it = body.find("expires_in"); it != body.end()) {
            if (!it->is_number())
                throw json::type_error::create(302, "expires_in must be a number", &*it);
            constexpr double kLowest = std::numeric_limits<int>::min();
            constexpr double kHighest = std::numeric_limits<int>::max();
            // A lifetime of 3599.9 becomes 3599, and 1e12 becomes 2147483647. The clamp comes
            // before the cast because converting a double outside the int range is undefined.
            expiresIn = static_cast<int>(std::clamp(std::trunc(it->get<double>()), kLowest, kHighest));
        }
        session.expiresAt = now + std::chrono::seconds(expiresIn);
    }
    const auto user = body.find("user");
    if (user != body.end() && user->is_object()) {
        session.userId = stringOr(*user, "id");
        session.email = stringOr(*user, "email");
    }
    return session;
}

Result<Unit> sendOtp(const AuthChannel& channel, const AuthConfig& config, const std::string& email,
                     const std::string& redirectTo, const std::string& codeChallenge) {
    // The challenge must derive from the verifier that exchangeCode later sends, so the caller has
    // to keep that verifier until the link comes back.
    const json body = {{"email", email},
                       {"create_user", false},
                       {"code_challenge", codeChallenge},
                       {"code_challenge_method", "s256"}};
    const auto response = postJson(channel, config, "/auth/v1/otp", {{"redirect_to", redirectTo}}, body);
    // Has to come before errorFromResponse, which would turn the encoding error into a "network"
    // one and make unsendable text look like a lost connection.
    if (!response.ok() && response.error().code == "encoding")
        return response.error();
    if (isSuccess(response))
        return Unit{};
    return errorFromResponse(response);
}

Result<Session> verifyOtp(const AuthChannel& channel, const AuthConfig& config, const std::string& email,
                          const std::string& token) {
    const json body = {{"type", "email"}, {"email", email}, {"token", token}};
    const auto response = postJson(channel, config, "/auth/v1/verify", {}, body);
    // Returned untouched for the same reason as in sendOtp.
    if (!response.ok() && response.error().code == "encoding")
        return response.error();
    return sessionFromResponse(channel, response);
}

Result<Session> exchangeCode(const AuthChannel& channel, const AuthConfig& config,
                             const std::string& authCode, const std::string& codeVerifier) {
    const json body = {{"auth_code", authCode}, {"code_verifier", codeVerifier}};
    const Query query = {{"grant_type", "pkce"}};
    auto request = jsonRequest(config, "/auth/v1/token", query, body);
    if (!request)
        return request.error();
    auto response = channel.http.perform(request.value());
    // Only a transport failure is tried again, and only once. An HTTP answer, even a 500, is
    // final. The request is built once, so both tries send the same code and verifier.
    if (!response.ok()) {
        spdlog::warn("auth: code exchange network error ({}), retrying once", response.error().message);
        response = channel.http.perform(request.value());
    }
    return sessionFromResponse(channel, response);
}

Result<Session> refreshSession(const AuthChannel& channel, const AuthConfig& config,
                               const std::string& refreshToken) {
    // The session returned carries whatever refresh token the answer held, empty if there was
    // none; the one passed in is not copied over.
    const json body = {{"refresh_token", refreshToken}};
    const auto response =
        postJson(channel, config, "/auth/v1/token", {{"grant_type", "refresh_token"}}, body);
    if (!response.ok() && response.error().code == "encoding")
        return response.error();
    return sessionFromResponse(channel, response);
}

Result<Session> fetchUser(const AuthChannel& channel, const AuthConfig& config,
                          const std::string& accessToken, const std::string& refreshToken, int expiresIn) {
    // Checked before the request is built, so an unfit token is never sent.
    if (accessToken.empty() || !headerSafe(accessToken))
        return unsafeTokenError();
    auto request = baseRequest(config, "GET", buildUrl(config, "/auth/v1/user", {}));
    request.headers.emplace_back("Authorization", "Bearer " + accessToken);
    const auto response = channel.http.perform(request);
    auto user = jsonObjectFromResponse(response);
    if (!user)
        return std::move(user).error();
    // The answer supplies only the id and the address; the tokens are the caller's own, put
    // together with them into a full session.
    Session session;
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    session.userId = stringOr(user.value(), "id");
    session.email = stringOr(user.value(), "email");
    // A lifetime of zero or less counts as unknown and becomes an hour, the same default as in
    // sessionFromJson.
    session.expiresAt = channel.clock.wallNow() + std::chrono::seconds(expiresIn > 0 ? expiresIn : 3600);
    return session;
}

Result<Unit> logout(const AuthChannel& channel, const AuthConfig& config, const std::string& accessToken) {
    if (!headerSafe(accessToken))
        return unsafeTokenError();
    auto request = baseRequest(config, "POST", buildUrl(config, "/auth/v1/logout", {}));
    request.headers.emplace_back("Authorization", "Bearer " + accessToken);
    const auto response = channel.http.perform(request);
    // A 401 means the service no longer accepts this token, so there is nothing left to end with
    // it and the sign-out counts as done.
    if (isSuccess(response) || (response.ok() && response.value().status == 401))
        return Unit{};
    return errorFromResponse(response);
}

} // namespace sonvela::auth
