/*
 * Holds the plain value types that carry moderation reports between JSON and the program. A report
 * is held as a ReportDetail or as a row of the ReportList page, while a ResolveReportRequest
 * carries the moderator's decision. The nested records come before the types that hold them,
 * because a member or a std::optional stores its value in place and needs the complete type. The
 * defaulted comparisons go through every member, nested records included, so a single differing
 * text makes two reports unequal.
 */
#pragma once
// The moderators' report records.

#include "sdk/envelope.h"
#include "sdk/models/bubble.h"
#include "sdk/models/comment.h"
#include "sdk/models/message.h"
#include "sdk/models/moderation_reason.h"
#include "sdk/models/profile.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// Who deleted reported content, when and why.
struct ReportDeletionInfo {
    std::optional<std::string> delete_reason;
    // Kept as text and not parsed, so equality compares characters: "10:00Z" and "12:00+02:00"
    // name the same instant but count as different.
    std::optional<std::string> deleted_at;
    std::optional<std::string> deleted_by;
    // An unset optional and one that holds an empty text are unequal.
    bool operator==(const ReportDeletionInfo&) const = default;
};
void from_json(const nlohmann::json& j, ReportDeletionInfo& v);
void to_json(nlohmann::json& j, const ReportDeletionInfo& v);

/// Reported content as it was when deleted.
struct ReportDeletedTarget {
    // A ReportDeletionInfo whose own members are all unset still counts as set here, so test the
    // inner members too before using them.
    std::optional<ReportDeletionInfo> deletion_info;
    // Compared exactly by operator==: 12.5 equals 12.50, but a computed 0.1 + 0.2 does not equal
    // 0.3.
    std::optional<double> duration_seconds;
    bool has_audio = false;
    std::optional<std::string> title;
    std::string type;
    bool operator==(const ReportDeletedTarget&) const = default;
};
void from_json(const nlohmann::json& j, ReportDeletedTarget& v);
void to_json(nlohmann::json& j, const ReportDeletedTarget& v);

/// A reported photo with its moderation state.
struct ReportedPhoto {
    std::optional<std::string> description;
    std::optional<std::string> moderator_description;
    std::string public_id;
    std::string status;
    bool operator==(const ReportedPhoto&) const = default;
};
void from_json(const nlohmann::json& j, ReportedPhoto& v);
void to_json(nlohmann::json& j, const ReportedPhoto& v);

/// The group a report concerns.
struct ReportGroup {
    // A number, unlike the text id of the report that holds the group; it stays 0 until a value is
    // assigned.
    std::int64_t id = 0;
    std::int64_t member_count = 0;
    std::optional<std::string> name;
    bool operator==(const ReportGroup&) const = default;
};
void from_json(const nlohmann::json& j, ReportGroup& v);
void to_json(nlohmann::json& j, const ReportGroup& v);

/// One report with the reported content and the people involved.
struct ReportDetail {
    // The content members bubble, comment, message and voxlet are independent optionals, and
    // target_type is a plain text beside them. The type does not tie the two together, so test the
    // optional itself before reading it.
    std::optional<Bubble> bubble;
    std::optional<Comment> comment;
    std::string created_at;
    // Carries only descriptive data such as title, type and length, not the content record itself.
    std::optional<ReportDeletedTarget> deleted_target;
    // Has three states: unset, an empty list and a list with entries. Equality tells the first two
    // apart.
    std::optional<std::vector<std::string>> evidence_urls;
    std::optional<std::string> free_text;
    ReportGroup group;
    std::string id;
    std::optional<Message> message;
    std::optional<Voxlet> voxlet;
    ReportReasonSummary reason;
    std::optional<std::string> reported_group_name;
    std::optional<ReportedPhoto> reported_photo;
    std::optional<Profile> reported_user;
    Profile reporter;
    // Unset is not the same as 0: when optionals are compared or sorted, an unset severity comes
    // before every number, even a negative one.
    std::optional<double> severity;
    std::string status;
    std::string target_type;
    std::string updated_at;
    bool operator==(const ReportDetail&) const = default;
};
void from_json(const nlohmann::json& j, ReportDetail& v);
void to_json(nlohmann::json& j, const ReportDetail& v);

/// One row of a report list.
struct ReportListItem {
    // A row shares these members with ReportDetail but has no deleted_target, evidence_urls,
    // free_text, reported_group_name, reported_photo, severity or updated_at.
    std::optional<Bubble> bubble;
    std::optional<Comment> comment;
    std::string created_at;
    ReportGroup group;
    std::string id;
    std::optional<Message> message;
    std::optional<Voxlet> voxlet;
    ReportReasonSummary reason;
    std::optional<Profile> reported_user;
    Profile reporter;
    std::string status;
    std::string target_type;
    bool operator==(const ReportListItem&) const = default;
};
void from_json(const nlohmann::json& j, ReportListItem& v);
void to_json(nlohmann::json& j, const ReportListItem& v);

// Pages in the shared page shapes.
using ReportList = sdk::CursorPage<ReportListItem>;
/// The ban that goes with a report action.
struct ResolveReportBan {
    std::string reason_slug;
    std::optional<std::string> reason_text;
    // Unset, false and true are three different states. Testing the optional in a condition only
    // asks whether it is set, so one that holds false still passes.
    std::optional<bool> soft_delete_content;
    bool operator==(const ResolveReportBan&) const = default;
};
void from_json(const nlohmann::json& j, ResolveReportBan& v);
void to_json(nlohmann::json& j, const ResolveReportBan& v);

/// A moderator's action on a report.
struct ResolveReportRequest {
    std::string action;
    std::optional<std::string> avatar_lock;
    // When unset, the action carries no ban; a ban that is set has its own reason_slug, separate
    // from the reason below.
    std::optional<ResolveReportBan> ban;
    std::optional<std::string> note;
    std::optional<std::string> reason;
    bool operator==(const ResolveReportRequest&) const = default;
};
void from_json(const nlohmann::json& j, ResolveReportRequest& v);
void to_json(nlohmann::json& j, const ResolveReportRequest& v);

/// When something was revoked.
struct Revocation {
    std::string revoked_at;
    bool operator==(const Revocation&) const = default;
};
void from_json(const nlohmann::json& j, Revocation& v);
void to_json(nlohmann::json& j, const Revocation& v);

/// A text from the service about an outcome.
struct OutcomeMessage {
    // StatusMessage has the same shape but is a separate type, so the envelopes of the two can't
    // be exchanged by accident.
    std::string message;
    bool operator==(const OutcomeMessage&) const = default;
};
void from_json(const nlohmann::json& j, OutcomeMessage& v);
void to_json(nlohmann::json& j, const OutcomeMessage& v);

/// A text from the service about a state.
struct StatusMessage {
    std::string message;
    bool operator==(const StatusMessage&) const = default;
};
void from_json(const nlohmann::json& j, StatusMessage& v);
void to_json(nlohmann::json& j, const StatusMessage& v);

// Responses: the envelope {"data", "success"} around their payload.
using ReportDetailResponse = sdk::Envelope<ReportDetail>;
using ReportListResponse = sdk::Envelope<ReportList>;
using RevocationResponse = sdk::Envelope<Revocation>;
using OutcomeMessageResponse = sdk::Envelope<OutcomeMessage>;
using StatusMessageResponse = sdk::Envelope<StatusMessage>;

} // namespace sonvela::sdk::models
