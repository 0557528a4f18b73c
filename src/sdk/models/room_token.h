#pragma once
// The media token of a hangout's room.

#include "sdk/envelope.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The body that asks for a media token of a hangout.
struct IssueTokenRequest {
    std::optional<std::int64_t> ttl_seconds;
    bool operator==(const IssueTokenRequest&) const = default;
};
void from_json(const nlohmann::json& j, IssueTokenRequest& v);
void to_json(nlohmann::json& j, const IssueTokenRequest& v);

/// One ICE server; "urls" is one address or a list, held as it came.
struct IceServer {
    std::optional<std::string> credential;
    nlohmann::json urls;
    std::optional<std::string> username;
    bool operator==(const IceServer&) const = default;
};
void from_json(const nlohmann::json& j, IceServer& v);
void to_json(nlohmann::json& j, const IceServer& v);

/// Access to a hangout's media room.
struct IssuedToken {
    std::vector<IceServer> ice_servers;
    std::string token;
    std::string ws_url;
    bool operator==(const IssuedToken&) const = default;
};
void from_json(const nlohmann::json& j, IssuedToken& v);
void to_json(nlohmann::json& j, const IssuedToken& v);

// Responses: the envelope {"data", "success"} around their payload.
using IssueTokenResponse = sdk::Envelope<IssuedToken>;

} // namespace sonvela::sdk::models
