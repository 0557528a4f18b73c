#pragma once
// The conversation information page's rules without a window: who may do what, the summary, which
// controls show, the member and invitation menus, and the words of leaving.

#include "sdk/models/conversation_detail.h"
#include "text/time_text.h"

#include <string>
#include <vector>

namespace sonvela::ui::groupInfo {

bool isGroup(const sdk::models::ConversationDetail& detail);
/// An owner or admin of a group that is not run from outside.
bool canManage(const sdk::models::ConversationDetail& detail);
bool hasPhoto(const sdk::models::ConversationDetail& detail);
/// The trimmed name, or "Group chat".
std::string groupName(const sdk::models::ConversationDetail& detail);
/// The trimmed full name when it has one, else the username.
std::string memberName(const sdk::models::ConversationParticipant& participant);
std::string memberName(const sdk::models::ConversationUser& user);
/// "the owner", "an admin", "a member".
std::string roleWord(const std::string& role);

/// "You, owner" or "Mina Castellanos, admin".
std::string memberRow(const sdk::models::ConversationParticipant& participant, const std::string& myUserId);
/// "Noor Haddad, invited by Mina Castellanos" or "Noor Haddad, invited".
std::string invitationRow(const sdk::models::ConversationInvitation& invitation);

/// The "About" text, lines joined by "\n".
std::string summaryText(const sdk::models::ConversationDetail& detail, const std::string& myUserId,
                        format::TimePoint now);
/// "Tabletop Thursdays info", "Mina Castellanos info"; empty when nothing names the page yet.
std::string pageTitle(const sdk::models::ConversationDetail& detail, const std::string& myUserId);

/// Which controls show, and their labels.
struct InfoControls {
    bool profile = false;
    bool add = false;
    bool rename = false;
    bool photo = false;
    bool leave = false;
    bool onlyAdmins = false;
    bool onlyAdminsChecked = false;
    bool mute = true;
    bool members = false;
    bool invited = false;
    std::string photoLabel = "Group photo…";
    std::string muteLabel = "Mute…";
};
InfoControls infoControls(const sdk::models::ConversationDetail& detail, const std::string& uploadStatus,
                          bool uploading, format::TimePoint now);

/// Said and shown once the member was removed from the group.
inline constexpr const char* kNoLongerInGroup = "You're no longer in this group.";
/// The page of a group the member was removed from: what it last showed, read-only. The detail loses
/// the member's own row, role, muting and photo notes (none is theirs any more), so the summary and
/// the menus offer nothing to manage.
sdk::models::ConversationDetail asFormerMember(sdk::models::ConversationDetail detail,
                                               const std::string& myUserId);
/// The summary of such a page: the sentence first, then what the page last knew.
std::string formerMemberSummary(const sdk::models::ConversationDetail& detail, const std::string& myUserId,
                                format::TimePoint now);
/// Only the people stay: no action, no muting.
InfoControls formerMemberControls(InfoControls controls);

/// One item of the member menu.
struct MemberMenuItem {
    enum class Kind { Profile, Role, Remove };
    Kind kind;
    std::string label;
    std::string role{}; ///< for Role
};
std::vector<MemberMenuItem> memberMenu(const sdk::models::ConversationDetail& detail,
                                       const sdk::models::ConversationParticipant& participant,
                                       const std::string& myUserId);
/// Whether the member may cancel this invitation: a manager, or whoever sent it.
bool canCancelInvitation(const sdk::models::ConversationDetail& detail,
                         const sdk::models::ConversationInvitation& invitation, const std::string& myUserId);
/// The question before leaving: who becomes the owner, or that the member is the last one.
std::string leaveMessage(const sdk::models::ConversationDetail& detail, const std::string& myUserId);

} // namespace sonvela::ui::groupInfo
