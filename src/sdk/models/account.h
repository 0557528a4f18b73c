#pragma once
// Answers to account operations and small account records.

#include "sdk/envelope.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// The answer to an account request.
struct AccountOperation {
    std::string message;
    bool operator==(const AccountOperation&) const = default;
};
void from_json(const nlohmann::json& j, AccountOperation& v);
void to_json(nlohmann::json& j, const AccountOperation& v);

/// Where something came from.
struct SourceInfo {
    std::optional<std::string> source;
    bool operator==(const SourceInfo&) const = default;
};
void from_json(const nlohmann::json& j, SourceInfo& v);
void to_json(nlohmann::json& j, const SourceInfo& v);

/// A token.
struct TokenInfo {
    std::string token;
    bool operator==(const TokenInfo&) const = default;
};
void from_json(const nlohmann::json& j, TokenInfo& v);
void to_json(nlohmann::json& j, const TokenInfo& v);

/// Whether an account is suspended.
struct SuspensionStatus {
    bool suspended = false;
    bool operator==(const SuspensionStatus&) const = default;
};
void from_json(const nlohmann::json& j, SuspensionStatus& v);
void to_json(nlohmann::json& j, const SuspensionStatus& v);

/// Why an account is suspended.
struct SuspensionReason {
    std::optional<std::string> reason;
    std::optional<std::int64_t> report_id;
    bool operator==(const SuspensionReason&) const = default;
};
void from_json(const nlohmann::json& j, SuspensionReason& v);
void to_json(nlohmann::json& j, const SuspensionReason& v);

// Responses: the envelope {"data", "success"} around their payload.
using AccountOperationResponse = sdk::Envelope<AccountOperation>;
using TokenInfoResponse = sdk::Envelope<TokenInfo>;

} // namespace sonvela::sdk::models
