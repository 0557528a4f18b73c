#pragma once
// Lenient field access for the game server's JSON: a missing, null or wrongly typed value gives
// the default and never fails a read. Numbers outside the target's range clamp; NaN gives the fallback.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace sonvela::games {

/// The member's text when `value` is an object holding a string under `key`; else empty.
std::string stringAt(const nlohmann::json& value, const char* key);
/// The member as a 32-bit integer when it is a number (a fraction truncated, out of range clamped).
std::int32_t intAt(const nlohmann::json& value, const char* key, std::int32_t fallback);
/// The member as a 64-bit integer when it is a number (a fraction truncated, out of range clamped).
std::int64_t int64At(const nlohmann::json& value, const char* key, std::int64_t fallback);
/// The member as a double when it is a number.
double doubleAt(const nlohmann::json& value, const char* key, double fallback);
/// The member when it is a JSON boolean; numbers and strings are not flags.
bool boolAt(const nlohmann::json& value, const char* key, bool fallback);
/// The member when it is an array, else a shared empty array.
const nlohmann::json& arrayAt(const nlohmann::json& value, const char* key);
/// The reply's "data" member when the reply is an object that has one (null included), else the reply.
const nlohmann::json& payloadData(const nlohmann::json& reply);

/// A JSON number as a 32-bit or 64-bit integer, clamped; `fallback` for a non-number or NaN.
std::int32_t toInt32(const nlohmann::json& number, std::int32_t fallback);
std::int64_t toInt64(const nlohmann::json& number, std::int64_t fallback);

/// The member itself when `value` is an object holding `key`, else null.
const nlohmann::json* memberAt(const nlohmann::json& value, const char* key);
/// The member when it is an object, else null.
const nlohmann::json* objectAt(const nlohmann::json& value, const char* key);

} // namespace sonvela::games
