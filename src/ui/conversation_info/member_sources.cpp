/*
 * Each row is one sentence in the first column with a picture beside it. Both are worked out from
 * items when the list asks, so there is no cached text to keep in step when items changes.
 */
#include "ui/conversation_info/member_sources.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "ui/conversation_info/conversation_info_rules.h"

namespace sonvela::ui {

// A null myUserId becomes an empty string, so the row is still built when the reader's own id
// isn't known.
wxString MemberListSource::text(std::size_t row) const {
    return kit::fromUtf8(groupInfo::memberRow(items[row], myUserId ? *myUserId : std::string()));
}

wxString MemberListSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

kit::ListImages* MemberListSource::images() const {
    return avatars;
}

int MemberListSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfParticipant(items[row]));
}

wxString InvitedListSource::text(std::size_t row) const {
    return kit::fromUtf8(groupInfo::invitationRow(items[row]));
}

wxString InvitedListSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

kit::ListImages* InvitedListSource::images() const {
    return avatars;
}

int InvitedListSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfMember(items[row].user));
}

} // namespace sonvela::ui
