#pragma once
// Frames of the realtime protocol: the commands the client writes and the readers of what the
// server sends. Readers never throw: an absent member or one of the wrong type reads as unusable.

#include "realtime/event.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::realtime {

/// What one received object is.
enum class FrameKind { Ping, Reply, Other, Malformed };

nlohmann::json recoverFields(const StreamPosition& position);
nlohmann::json connectCommand(std::uint32_t id, const std::string& token, const std::string& name,
                              const std::string& version, const std::map<std::string, StreamPosition>& subs);
nlohmann::json subscribeCommand(std::uint32_t id, const std::string& channel,
                                const std::optional<StreamPosition>& position);
nlohmann::json unsubscribeCommand(std::uint32_t id, const std::string& channel);
nlohmann::json refreshCommand(std::uint32_t id, const std::string& token);
/// Compact text with ordered members and UTF-8 kept as is; invalid UTF-8 is replaced, never thrown.
std::string serializeCommand(const nlohmann::json& command);

/// The JSON objects of one frame, one per line, in order; `dropped` counts lines that were not
/// blank and did not parse to an object, or nested deeper than outside JSON may.
std::vector<nlohmann::json> parseFrameLines(const std::string& text, int* dropped = nullptr);
/// Ping (no members), reply (non-zero "id"), other, or malformed (an "id" that is not a number).
FrameKind frameKind(const nlohmann::json& object);

// Member readers with the protocol's defaults. `std::nullopt` means present but unusable.
std::optional<std::uint32_t> readU32(const nlohmann::json& object, const char* key);
std::optional<std::int32_t> readI32(const nlohmann::json& object, const char* key);
std::optional<std::uint64_t> readU64(const nlohmann::json& object, const char* key);
std::optional<bool> readBool(const nlohmann::json& object, const char* key);
std::optional<std::string> readString(const nlohmann::json& object, const char* key);

/// Seconds until a token expiring in `ttl` seconds should be refreshed: ttl − 30, at least 5.
std::int64_t refreshLeadSeconds(std::uint32_t ttl);

} // namespace sonvela::realtime
