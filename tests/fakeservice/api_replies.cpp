/*
 * Turns requests into checked values and answers into the service's JSON envelope, and looks
 * records up in the service data. Helpers that take a response write the error into it themselves
 * and return nothing, so a route only has to stop there; the lookups and plain parsers leave the
 * answer to their caller. The member check runs from the header's token to the session store.
 */
#include "fakeservice/api_replies.h"

#include "fakeservice/service_state.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <exception>

namespace sonvela::fakeservice {

namespace {
constexpr const char* kJson = "application/json";

} // namespace

void sendData(httplib::Response& res, const nlohmann::json& data, int status) {
    res.status = status;
    res.set_content(nlohmann::json{{"data", data}, {"success", true}}.dump(), kJson);
}

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.set_content(
        nlohmann::json{{"error", {{"code", code}, {"message", message}}}, {"success", false}}.dump(), kJson);
}

std::optional<IssuedSession> memberOf(const httplib::Request& req, ServiceState& state) {
    const std::string token = bearerOf(req);
    if (token.empty())
        return std::nullopt;
    return state.sessions.byAccessToken(token);
}

std::optional<IssuedSession> requireMember(const httplib::Request& req, httplib::Response& res,
                                           ServiceState& state) {
    // A missing header and an unknown token end in the same 401, as memberOf returns nothing for
    // both.
    auto session = memberOf(req, state);
    if (!session)
        sendError(res, 401, "UNAUTHORIZED", "Sign in to continue");
    return session;
}

std::optional<nlohmann::json> jsonBody(const httplib::Request& req, httplib::Response& res) {
    // With exceptions switched off, broken JSON comes back as a discarded value, which is no
    // object and so gets the same 400 as an array or a number. An empty body counts as {}.
    auto body = nlohmann::json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    if (!body.is_object()) {
        sendError(res, 400, "BAD_REQUEST", "The request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::int64_t queryInt(const httplib::Request& req, const std::string& name, std::int64_t fallback,
                      std::int64_t low, std::int64_t high) {
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    std::int64_t value = 0;
    // The whole text must be a number: "12x" gives the fallback, and so does one too large for 64
    // bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return fallback;
    // With a range of 1 to 50, "500" becomes 50 and "-3" becomes 1. The fallback is returned as
    // given, without this clamp.
    return std::clamp(value, low, high);
}

std::string bearerOf(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The match is case-sensitive; another scheme yields an empty string, which memberOf takes as
    // not signed in.
    return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

nlohmann::json& listOf(nlohmann::json& data, const char* name) {
    // The lookup itself adds a missing name as null, which then becomes an array like any other
    // value that isn't one; what stood there is lost.
    if (!data[name].is_array())
        data[name] = nlohmann::json::array();
    return data[name];
}

std::optional<nlohmann::json> memberNamed(const nlohmann::json& data, const std::string& username) {
    // On const data the lookup doesn't add a missing key, so "members" has to exist.
    for (const auto& m : data["members"])
        if (m.value("username", "") == username)
            return m;
    return std::nullopt;
}

// The pointer leads into data itself and holds only until the member list is changed in size or
// replaced.
const nlohmann::json* memberById(const nlohmann::json& data, const std::string& id) {
    for (const auto& m : data["members"])
        if (m.value("id", "") == id)
            return &m;
    return nullptr;
}

nlohmann::json* memberById(nlohmann::json& data, const std::string& id) {
    for (auto& m : data["members"])
        if (m.value("id", "") == id)
            return &m;
    return nullptr;
}

std::optional<nlohmann::json> voxletWithId(const nlohmann::json& data, const std::string& publicId) {
    // Unlike the member lookups, this one allows for the list being absent.
    const auto voxlets = data.find("voxlets");
    if (voxlets == data.end())
        return std::nullopt;
    for (const auto& v : *voxlets)
        if (v.value("public_id", "") == publicId)
            return v;
    return std::nullopt;
}

std::optional<std::int64_t> idFrom(const std::string& text) {
    try {
        std::size_t used = 0;
        // stoll stops at the first character that doesn't fit, so used tells "12" from "12x"; it
        // throws on empty or overflowing text, which ends as nothing below.
        const auto id = std::stoll(text, &used);
        if (used == text.size())
            return id;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace sonvela::fakeservice
