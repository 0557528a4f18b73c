#pragma once
// The reply shapes of the service, for every route file: the envelope {"data", "success"}, the
// error body {"error": {"code", "message"}}, and the bearer-token check of member-only routes.

#include "fakeservice/sessions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace sonvela::fakeservice {

struct ServiceState;

/// 200 (or `status`) with {"data": data, "success": true}.
void sendData(httplib::Response& res, const nlohmann::json& data, int status = 200);
/// The status with {"error": {"code", "message"}, "success": false}.
void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message);
/// The signed-in member's session, or nothing after answering 401.
std::optional<IssuedSession> requireMember(const httplib::Request& req, httplib::Response& res,
                                           ServiceState& state);
/// The session of the request's bearer token, when it has a valid one; answers nothing.
std::optional<IssuedSession> memberOf(const httplib::Request& req, ServiceState& state);
/// The request body as a JSON object, or nothing after answering 400.
std::optional<nlohmann::json> jsonBody(const httplib::Request& req, httplib::Response& res);
/// A whole-number query parameter clamped to [low, high]; `fallback` when absent or not a number.
std::int64_t queryInt(const httplib::Request& req, const std::string& name, std::int64_t fallback,
                      std::int64_t low, std::int64_t high);

/// The bearer token of the Authorization header, or empty.
std::string bearerOf(const httplib::Request& req);

/// `data[name]` as an array, made one when it is anything else.
nlohmann::json& listOf(nlohmann::json& data, const char* name);

/// The seeded member with this username, or nothing.
std::optional<nlohmann::json> memberNamed(const nlohmann::json& data, const std::string& username);
/// The member with this profile id, or null.
const nlohmann::json* memberById(const nlohmann::json& data, const std::string& id);
nlohmann::json* memberById(nlohmann::json& data, const std::string& id);
/// A copy of the voxlet with this public id, or nothing.
std::optional<nlohmann::json> voxletWithId(const nlohmann::json& data, const std::string& publicId);

/// A whole decimal number, or nothing.
std::optional<std::int64_t> idFrom(const std::string& text);

} // namespace sonvela::fakeservice
