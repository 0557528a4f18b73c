#pragma once
// The moderation side of the API: actions, report notes, bans, moderator status and moderated content.

#include "sdk/models/ban.h"
#include "sdk/models/profile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One moderation action on a report.
struct ModerationAction {
    std::string action;
    std::optional<std::string> action_reason;
    Profile actor;
    std::string created_at;
    std::string id;
    std::map<std::string, nlohmann::json> metadata;
    std::string report_id;

    bool operator==(const ModerationAction&) const = default;
};
void from_json(const nlohmann::json& j, ModerationAction& v);
void to_json(nlohmann::json& j, const ModerationAction& v);

/// The moderation actions of a report.
struct ListModerationActionsResponse {
    std::vector<ModerationAction> data;
    bool success = false;

    bool operator==(const ListModerationActionsResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListModerationActionsResponse& v);
void to_json(nlohmann::json& j, const ListModerationActionsResponse& v);

/// The body that records a moderation action.
struct CreateModerationActionRequest {
    std::string action;
    std::optional<std::string> reason;

    bool operator==(const CreateModerationActionRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateModerationActionRequest& v);
void to_json(nlohmann::json& j, const CreateModerationActionRequest& v);

/// The envelope of a recorded moderation action.
struct CreateModerationActionResponse {
    ModerationAction data;
    bool success = false;

    bool operator==(const CreateModerationActionResponse&) const = default;
};
void from_json(const nlohmann::json& j, CreateModerationActionResponse& v);
void to_json(nlohmann::json& j, const CreateModerationActionResponse& v);

/// A moderator's note on a report.
struct ReportNote {
    Profile author;
    std::string created_at;
    std::string id;
    std::string note;
    std::string report_id;

    bool operator==(const ReportNote&) const = default;
};
void from_json(const nlohmann::json& j, ReportNote& v);
void to_json(nlohmann::json& j, const ReportNote& v);

/// The notes of a report.
struct ListReportNotesResponse {
    std::vector<ReportNote> data;
    bool success = false;

    bool operator==(const ListReportNotesResponse&) const = default;
};
void from_json(const nlohmann::json& j, ListReportNotesResponse& v);
void to_json(nlohmann::json& j, const ListReportNotesResponse& v);

/// The body of a new report note.
struct CreateReportNoteRequest {
    std::string note;

    bool operator==(const CreateReportNoteRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateReportNoteRequest& v);
void to_json(nlohmann::json& j, const CreateReportNoteRequest& v);

/// The envelope of a new report note.
struct CreateReportNoteResponse {
    ReportNote data;
    bool success = false;

    bool operator==(const CreateReportNoteResponse&) const = default;
};
void from_json(const nlohmann::json& j, CreateReportNoteResponse& v);
void to_json(nlohmann::json& j, const CreateReportNoteResponse& v);

/// The body that bans a member; `report_id` is a number here.
struct CreateBanRequest {
    std::string reason_slug;
    std::optional<std::string> reason_text;
    std::optional<std::int64_t> report_id;
    std::optional<bool> soft_delete_content;
    std::string user_id;

    bool operator==(const CreateBanRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateBanRequest& v);
void to_json(nlohmann::json& j, const CreateBanRequest& v);

/// The envelope of a new ban.
struct CreateBanResponse {
    Ban data;
    bool success = false;

    bool operator==(const CreateBanResponse&) const = default;
};
void from_json(const nlohmann::json& j, CreateBanResponse& v);
void to_json(nlohmann::json& j, const CreateBanResponse& v);

/// Whether the member is a moderator, and in which role.
struct ModeratorStatus {
    bool is_moderator = false;
    std::string role;

    bool operator==(const ModeratorStatus&) const = default;
};
void from_json(const nlohmann::json& j, ModeratorStatus& v);
void to_json(nlohmann::json& j, const ModeratorStatus& v);

/// The envelope of a moderator status.
struct ModeratorStatusResponse {
    ModeratorStatus data;
    bool success = false;

    bool operator==(const ModeratorStatusResponse&) const = default;
};
void from_json(const nlohmann::json& j, ModeratorStatusResponse& v);
void to_json(nlohmann::json& j, const ModeratorStatusResponse& v);

/// How and when a moderated comment was deleted.
struct ModeratedCommentDeletionInfo {
    std::optional<std::string> delete_reason;
    std::optional<std::string> deleted_at;
    std::optional<std::string> deleted_by;

    bool operator==(const ModeratedCommentDeletionInfo&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedCommentDeletionInfo& v);
void to_json(nlohmann::json& j, const ModeratedCommentDeletionInfo& v);

/// A comment as moderation sees it.
struct ModeratedComment {
    std::string author_id;
    std::string created_at;
    std::optional<ModeratedCommentDeletionInfo> deletion_info;
    std::string id;
    std::string public_id;
    std::string voxlet_id;
    std::string voxlet_public_id;
    std::optional<std::string> text_content;

    bool operator==(const ModeratedComment&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedComment& v);
void to_json(nlohmann::json& j, const ModeratedComment& v);

/// How and when a moderated message was deleted.
struct ModeratedMessageDeletionInfo {
    std::optional<std::string> delete_reason;
    std::optional<std::string> deleted_at;
    std::optional<std::string> deleted_by;

    bool operator==(const ModeratedMessageDeletionInfo&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedMessageDeletionInfo& v);
void to_json(nlohmann::json& j, const ModeratedMessageDeletionInfo& v);

/// A message as moderation sees it; its ids are strings.
struct ModeratedMessage {
    std::string conversation_id;
    std::string created_at;
    std::optional<ModeratedMessageDeletionInfo> deletion_info;
    std::string id;
    std::string sender_id;
    std::optional<std::string> text_content;

    bool operator==(const ModeratedMessage&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedMessage& v);
void to_json(nlohmann::json& j, const ModeratedMessage& v);

/// How and when a moderated voxlet was deleted.
struct ModeratedVoxletDeletionInfo {
    std::optional<std::string> delete_reason;
    std::optional<std::string> deleted_at;
    std::optional<std::string> deleted_by;

    bool operator==(const ModeratedVoxletDeletionInfo&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedVoxletDeletionInfo& v);
void to_json(nlohmann::json& j, const ModeratedVoxletDeletionInfo& v);

/// A voxlet as moderation sees it.
struct ModeratedVoxlet {
    std::string author_id;
    std::string created_at;
    std::optional<ModeratedVoxletDeletionInfo> deletion_info;
    std::optional<std::string> description;
    std::string id;
    std::string public_id;
    std::string status;
    std::string title;
    std::string updated_at;
    std::string visibility;

    bool operator==(const ModeratedVoxlet&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedVoxlet& v);
void to_json(nlohmann::json& j, const ModeratedVoxlet& v);

/// The envelope of a moderated comment.
struct ModeratedCommentResponse {
    ModeratedComment data;
    bool success = false;

    bool operator==(const ModeratedCommentResponse&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedCommentResponse& v);
void to_json(nlohmann::json& j, const ModeratedCommentResponse& v);

/// The envelope of a moderated message.
struct ModeratedMessageResponse {
    ModeratedMessage data;
    bool success = false;

    bool operator==(const ModeratedMessageResponse&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedMessageResponse& v);
void to_json(nlohmann::json& j, const ModeratedMessageResponse& v);

/// The envelope of a moderated voxlet.
struct ModeratedVoxletResponse {
    ModeratedVoxlet data;
    bool success = false;

    bool operator==(const ModeratedVoxletResponse&) const = default;
};
void from_json(const nlohmann::json& j, ModeratedVoxletResponse& v);
void to_json(nlohmann::json& j, const ModeratedVoxletResponse& v);

} // namespace sonvela::sdk::models
