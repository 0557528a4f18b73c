/*
 * Defines the JSON conversions declared in admin.h by handing each record's members to the macro.
 * Nested records such as the plan and the user of a subscription convert through pairs of their
 * own.
 */
#include "sdk/models/admin.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// A member added to a struct must join its list here too, or operator== compares it while the JSON
// leaves it out.
SONVELA_JSON_DEFINE(AdminSubscriptionPlan, name, slug)

SONVELA_JSON_DEFINE(AdminSubscriptionUser, avatar_url, full_name, id, username)

SONVELA_JSON_DEFINE(AdminSubscription, cancel_at_period_end, created_at, current_period_end, id,
                    payment_provider, plan, status, user)

SONVELA_JSON_DEFINE(AdminMessage, message)

SONVELA_JSON_DEFINE(AdminUser, avatar_url, ban_id, bio, created_at, delete_id, email, full_name, id,
                    is_banned, is_deleted, pronouns, role, updated_at, username)

SONVELA_JSON_DEFINE(AdminUserSubscription, expires_at, plan_name, plan_slug, status)

SONVELA_JSON_DEFINE(AdminUserDetail, avatar_url, ban_id, bio, created_at, delete_id, email, full_name, id,
                    is_banned, is_deleted, pronouns, role, updated_at, username, email_confirmed_at,
                    last_sign_in_at, settings, subscription)

SONVELA_JSON_DEFINE(AdminUserRole, role, user_id)

SONVELA_JSON_DEFINE(AdminUserRoleRequest, role)

} // namespace sonvela::sdk::models
