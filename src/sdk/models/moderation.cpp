/*
 * Maps the moderation records to and from JSON: report actions and notes, bans, moderator status
 * and moderated content. Each response pairs a payload with a success flag, and the payload's own
 * conversion handles the nested fields. The comment, message and voxlet deletion records share the
 * same three fields but are separate types, so a field added to one must be added to the others by
 * hand.
 */
#include "sdk/models/moderation.h"

#include "sdk/model_fields.h"

namespace sonvela::sdk::models {

// The metadata values stay raw nlohmann::json, so their types may differ from key to key. Here
// report_id is a string, while CreateBanRequest holds an optional integer: "42" from an action
// must become 42 before it goes into a ban.
SONVELA_JSON_DEFINE(ModerationAction, action, action_reason, actor, created_at, id, metadata, report_id)

SONVELA_JSON_DEFINE(ListModerationActionsResponse, data, success)

SONVELA_JSON_DEFINE(CreateModerationActionRequest, action, reason)

SONVELA_JSON_DEFINE(CreateModerationActionResponse, data, success)

SONVELA_JSON_DEFINE(ReportNote, author, created_at, id, note, report_id)

SONVELA_JSON_DEFINE(ListReportNotesResponse, data, success)

SONVELA_JSON_DEFINE(CreateReportNoteRequest, note)

SONVELA_JSON_DEFINE(CreateReportNoteResponse, data, success)

SONVELA_JSON_DEFINE(CreateBanRequest, reason_slug, reason_text, report_id, soft_delete_content, user_id)

SONVELA_JSON_DEFINE(CreateBanResponse, data, success)

SONVELA_JSON_DEFINE(ModeratorStatus, is_moderator, role)

SONVELA_JSON_DEFINE(ModeratorStatusResponse, data, success)

SONVELA_JSON_DEFINE(ModeratedCommentDeletionInfo, delete_reason, deleted_at, deleted_by)

SONVELA_JSON_DEFINE(ModeratedComment, author_id, created_at, deletion_info, id, public_id, voxlet_id,
                    voxlet_public_id, text_content)

SONVELA_JSON_DEFINE(ModeratedMessageDeletionInfo, delete_reason, deleted_at, deleted_by)

SONVELA_JSON_DEFINE(ModeratedMessage, conversation_id, created_at, deletion_info, id, sender_id, text_content)

SONVELA_JSON_DEFINE(ModeratedVoxletDeletionInfo, delete_reason, deleted_at, deleted_by)

SONVELA_JSON_DEFINE(ModeratedVoxlet, author_id, created_at, deletion_info, description, id, public_id, status,
                    title, updated_at, visibility)

SONVELA_JSON_DEFINE(ModeratedCommentResponse, data, success)

SONVELA_JSON_DEFINE(ModeratedMessageResponse, data, success)

SONVELA_JSON_DEFINE(ModeratedVoxletResponse, data, success)

} // namespace sonvela::sdk::models
