#pragma once
// One conversation in full, and the member's invitations to groups.

#include "sdk/models/conversation.h"
#include "sdk/models/profile.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One member of a conversation.
struct ConversationParticipant {
    std::optional<std::string> avatar_url;
    std::optional<std::string> full_name;
    std::string joined_at;
    std::string role;
    std::string user_id;
    std::string username;

    bool operator==(const ConversationParticipant&) const = default;
};
void from_json(const nlohmann::json& j, ConversationParticipant& v);
void to_json(nlohmann::json& j, const ConversationParticipant& v);

/// An open invitation of one person to a group, as the group's detail lists it.
struct ConversationInvitation {
    std::string created_at;
    std::string expires_at;
    std::optional<ConversationUser> invited_by;
    ConversationUser user;

    bool operator==(const ConversationInvitation&) const = default;
};
void from_json(const nlohmann::json& j, ConversationInvitation& v);
void to_json(nlohmann::json& j, const ConversationInvitation& v);

/// One conversation in full.
struct ConversationDetail {
    std::string created_at;
    std::optional<Profile> creator;
    std::int64_t id = 0;
    std::vector<ConversationInvitation> invitations;
    bool is_messaging_blocked = false;
    bool managed = false;
    bool members_can_add = false;
    std::optional<std::string> muted_until;
    std::optional<std::string> my_last_read_at;
    std::optional<GroupPhoto> my_pending_photo;
    PhotoNotice my_photo_notice;
    std::optional<std::string> my_role;
    std::optional<std::string> name;
    std::vector<ConversationParticipant> participants;
    std::optional<std::string> photo_description;
    std::optional<std::string> photo_url;
    std::string type;

    bool operator==(const ConversationDetail&) const = default;
};
void from_json(const nlohmann::json& j, ConversationDetail& v);
void to_json(nlohmann::json& j, const ConversationDetail& v);

/// The answer to GET `/conversations/{conversation_id}`; read by the conversation screen and the group
/// information page.
struct ConversationDetailResponse {
    ConversationDetail data;
    bool success = false;

    bool operator==(const ConversationDetailResponse&) const = default;
};
void from_json(const nlohmann::json& j, ConversationDetailResponse& v);
void to_json(nlohmann::json& j, const ConversationDetailResponse& v);

/// An invitation of the member to a group conversation.
struct GroupInvitation {
    std::int64_t conversation_id = 0;
    std::string created_at;
    std::string expires_at;
    std::optional<ConversationUser> invited_by;
    std::int64_t member_count = 0;
    std::vector<ConversationUser> members;
    std::optional<std::string> name;
    std::optional<std::string> photo_description;
    std::optional<std::string> photo_url;

    bool operator==(const GroupInvitation&) const = default;
};
void from_json(const nlohmann::json& j, GroupInvitation& v);
void to_json(nlohmann::json& j, const GroupInvitation& v);

/// The list of the member's open invitations.
struct MyGroupInvitations {
    std::vector<GroupInvitation> items;

    bool operator==(const MyGroupInvitations&) const = default;
};
void from_json(const nlohmann::json& j, MyGroupInvitations& v);
void to_json(nlohmann::json& j, const MyGroupInvitations& v);

/// The answer to GET `/conversations/invitations`; read by the conversation list screen.
struct MyGroupInvitationsResponse {
    MyGroupInvitations data;
    bool success = false;

    bool operator==(const MyGroupInvitationsResponse&) const = default;
};
void from_json(const nlohmann::json& j, MyGroupInvitationsResponse& v);
void to_json(nlohmann::json& j, const MyGroupInvitationsResponse& v);

} // namespace sonvela::sdk::models
