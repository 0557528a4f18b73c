/*
 * Describes, as plain value records, what the administration endpoints exchange as JSON. Each
 * record has a from_json and to_json pair, and a record nested in another converts through its own
 * pair. The aliases at the end build the answers in layers: a subscription or user list is an
 * envelope around a cursor page around rows, while the two ban lists put a bare vector in the
 * envelope. The full json.hpp is included because AdminUserDetail stores JSON values, which need
 * the complete type.
 */
#pragma once
// The administrators' records of members, subscriptions and roles, and their list pages.

#include "sdk/envelope.h"
#include "sdk/models/ban.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The plan of a listed subscription.
struct AdminSubscriptionPlan {
    std::string name;
    std::string slug;
    // Compares member by member, so plans with the same slug but different names are unequal; a
    // new member joins the comparison without an edit here.
    bool operator==(const AdminSubscriptionPlan&) const = default;
};
// The pair must stay in the namespace of its type, because nlohmann::json finds it by
// argument-dependent lookup.
void from_json(const nlohmann::json& j, AdminSubscriptionPlan& v);
void to_json(nlohmann::json& j, const AdminSubscriptionPlan& v);

/// The subscriber of a listed subscription.
struct AdminSubscriptionUser {
    // An empty optional and an empty string are different values here and compare unequal.
    std::optional<std::string> avatar_url;
    std::optional<std::string> full_name;
    std::string id;
    std::string username;
    bool operator==(const AdminSubscriptionUser&) const = default;
};
void from_json(const nlohmann::json& j, AdminSubscriptionUser& v);
void to_json(nlohmann::json& j, const AdminSubscriptionUser& v);

/// A member's subscription as administrators list it.
struct AdminSubscription {
    bool cancel_at_period_end = false;
    std::string created_at;
    // Times are kept as unparsed text, so the same instant written in two ways compares unequal.
    std::optional<std::string> current_period_end;
    // Numeric, unlike the text id of the user below, so the two cannot stand in for each other.
    std::int64_t id = 0;
    std::string payment_provider;
    AdminSubscriptionPlan plan;
    std::string status;
    AdminSubscriptionUser user;
    bool operator==(const AdminSubscription&) const = default;
};
void from_json(const nlohmann::json& j, AdminSubscription& v);
void to_json(nlohmann::json& j, const AdminSubscription& v);

/// A text from the administration endpoints.
struct AdminMessage {
    std::string message;
    bool operator==(const AdminMessage&) const = default;
};
void from_json(const nlohmann::json& j, AdminMessage& v);
void to_json(nlohmann::json& j, const AdminMessage& v);

/// A member as administrators list them.
struct AdminUser {
    std::optional<std::string> avatar_url;
    // The type does not tie this to is_banned; code that builds a record by hand sets both.
    std::optional<std::string> ban_id;
    std::optional<std::string> bio;
    std::string created_at;
    std::optional<std::string> delete_id;
    std::optional<std::string> email;
    std::optional<std::string> full_name;
    std::string id;
    bool is_banned = false;
    bool is_deleted = false;
    std::optional<std::string> pronouns;
    std::string role;
    std::string updated_at;
    std::string username;
    bool operator==(const AdminUser&) const = default;
};
void from_json(const nlohmann::json& j, AdminUser& v);
void to_json(nlohmann::json& j, const AdminUser& v);

/// A member's subscription in the administrators' detail.
struct AdminUserSubscription {
    std::optional<std::string> expires_at;
    std::string plan_name;
    std::string plan_slug;
    std::string status;
    bool operator==(const AdminUserSubscription&) const = default;
};
void from_json(const nlohmann::json& j, AdminUserSubscription& v);
void to_json(nlohmann::json& j, const AdminUserSubscription& v);

/// The members of AdminUser, then the detail only the single view has.
struct AdminUserDetail {
    // The first fourteen members repeat AdminUser by name and type without inheriting from it, so
    // a change there has to be made here and in both macro lists.
    std::optional<std::string> avatar_url;
    std::optional<std::string> ban_id;
    std::optional<std::string> bio;
    std::string created_at;
    std::optional<std::string> delete_id;
    std::optional<std::string> email;
    std::optional<std::string> full_name;
    std::string id;
    bool is_banned = false;
    bool is_deleted = false;
    std::optional<std::string> pronouns;
    std::string role;
    std::string updated_at;
    std::string username;
    std::optional<std::string> email_confirmed_at;
    std::optional<std::string> last_sign_in_at;
    // Values keep whatever JSON kind they hold, so check the kind before converting one. Iteration
    // runs in key order, not in the order of the JSON text.
    std::map<std::string, nlohmann::json> settings;
    // Empty means no subscription at all, which differs from a present one whose texts are empty.
    std::optional<AdminUserSubscription> subscription;
    // Settings compare by JSON value, so a setting of 1 equals one of 1.0 but not the text "1".
    bool operator==(const AdminUserDetail&) const = default;
};
void from_json(const nlohmann::json& j, AdminUserDetail& v);
void to_json(nlohmann::json& j, const AdminUserDetail& v);

/// A member's role on the service.
struct AdminUserRole {
    std::string role;
    std::string user_id;
    bool operator==(const AdminUserRole&) const = default;
};
void from_json(const nlohmann::json& j, AdminUserRole& v);
void to_json(nlohmann::json& j, const AdminUserRole& v);

/// The body that sets a member's role.
struct AdminUserRoleRequest {
    // The body carries the role alone, so the member concerned has to be identified outside it.
    std::string role;
    bool operator==(const AdminUserRoleRequest&) const = default;
};
void from_json(const nlohmann::json& j, AdminUserRoleRequest& v);
void to_json(nlohmann::json& j, const AdminUserRoleRequest& v);

// Pages in the shared page shapes.
using AdminSubscriptionsPage = sdk::CursorPage<AdminSubscription>;
using AdminUsersPage = sdk::CursorPage<AdminUser>;

// Responses: the envelope {"data", "success"} around their payload.
using AdminMessageResponse = sdk::Envelope<AdminMessage>;
using AdminUserDetailResponse = sdk::Envelope<AdminUserDetail>;
using AdminUserRoleResponse = sdk::Envelope<AdminUserRole>;
using ListAdminSubscriptionsResponse = sdk::Envelope<AdminSubscriptionsPage>;
using ListAdminUsersResponse = sdk::Envelope<AdminUsersPage>;
using ListBanReasonsResponse = sdk::Envelope<std::vector<BanReason>>;
using ListBansResponse = sdk::Envelope<std::vector<BanDetail>>;

} // namespace sonvela::sdk::models
