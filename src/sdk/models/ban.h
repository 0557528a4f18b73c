#pragma once
// Bans of members, the catalogue of ban reasons and locks.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sonvela::sdk::models {

/// A lock with its reason.
struct LockRequest {
    std::optional<std::string> lock;
    std::optional<std::string> reason;
    bool operator==(const LockRequest&) const = default;
};
void from_json(const nlohmann::json& j, LockRequest& v);
void to_json(nlohmann::json& j, const LockRequest& v);

/// One ban of a member.
struct Ban {
    std::string ban_id;
    std::string created_at;
    std::optional<std::string> created_by;
    std::optional<std::string> expires_at;
    std::string reason;
    std::optional<std::string> reason_text;
    std::optional<std::string> revoked_at;
    std::string user_id;
    bool operator==(const Ban&) const = default;
};
void from_json(const nlohmann::json& j, Ban& v);
void to_json(nlohmann::json& j, const Ban& v);

/// The report linked to a ban.
struct BanReport {
    std::string created_at;
    std::string id;
    std::string status;
    bool operator==(const BanReport&) const = default;
};
void from_json(const nlohmann::json& j, BanReport& v);
void to_json(nlohmann::json& j, const BanReport& v);

/// The members of Ban, then the linked report.
struct BanDetail {
    std::string ban_id;
    std::string created_at;
    std::optional<std::string> created_by;
    std::optional<std::string> expires_at;
    std::string reason;
    std::optional<std::string> reason_text;
    std::optional<std::string> revoked_at;
    std::string user_id;
    std::optional<BanReport> report;
    bool operator==(const BanDetail&) const = default;
};
void from_json(const nlohmann::json& j, BanDetail& v);
void to_json(nlohmann::json& j, const BanDetail& v);

/// One entry of the catalogue of ban reasons.
struct BanReason {
    std::string default_duration;
    std::string display_name;
    std::optional<std::string> email_slug;
    std::string id;
    std::string reason_name;
    bool operator==(const BanReason&) const = default;
};
void from_json(const nlohmann::json& j, BanReason& v);
void to_json(nlohmann::json& j, const BanReason& v);

} // namespace sonvela::sdk::models
