#pragma once
// The reactions that the service offers.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One reaction that the service offers.
struct ReactionType {
    std::optional<std::string> emoji;
    std::string name;
    std::optional<std::string> sentiment;
    bool operator==(const ReactionType&) const = default;
};
void from_json(const nlohmann::json& j, ReactionType& v);
void to_json(nlohmann::json& j, const ReactionType& v);

/// The reactions the service offers, in menu order.
struct ReactionTypesList {
    std::vector<ReactionType> reaction_types;
    bool operator==(const ReactionTypesList&) const = default;
};
void from_json(const nlohmann::json& j, ReactionTypesList& v);
void to_json(nlohmann::json& j, const ReactionTypesList& v);

// Responses: the envelope {"data", "success"} around their payload.
using ReactionTypesListResponse = sdk::Envelope<ReactionTypesList>;

} // namespace sonvela::sdk::models
