/*
 * Supplies the from_json and to_json pairs for the report records, one macro line per type.
 * nlohmann::json finds them by argument-dependent lookup, so they have to stay in the namespace of
 * the types.
 */
#include "sdk/models/report_review.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// A member added to a struct has to be named in its macro line as well, since a macro sees only
// the names it is given.
SONVELA_JSON_DEFINE(ReportDeletionInfo, delete_reason, deleted_at, deleted_by)

SONVELA_JSON_DEFINE(ReportDeletedTarget, deletion_info, duration_seconds, has_audio, title, type)

SONVELA_JSON_DEFINE(ReportedPhoto, description, moderator_description, public_id, status)

SONVELA_JSON_DEFINE(ReportGroup, id, member_count, name)

SONVELA_JSON_DEFINE(ReportDetail, bubble, comment, created_at, deleted_target, evidence_urls, free_text,
                    group, id, message, voxlet, reason, reported_group_name, reported_photo, reported_user,
                    reporter, severity, status, target_type, updated_at)

SONVELA_JSON_DEFINE(ReportListItem, bubble, comment, created_at, group, id, message, voxlet, reason,
                    reported_user, reporter, status, target_type)

SONVELA_JSON_DEFINE(ResolveReportBan, reason_slug, reason_text, soft_delete_content)

SONVELA_JSON_DEFINE(ResolveReportRequest, action, avatar_lock, ban, note, reason)

SONVELA_JSON_DEFINE(Revocation, revoked_at)

SONVELA_JSON_DEFINE(OutcomeMessage, message)

SONVELA_JSON_DEFINE(StatusMessage, message)

} // namespace sonvela::sdk::models
