/*
 * Supplies the rows for two lists, conversations and group invitations, and the name used when a
 * group is joined. A row number past the end gives an empty text or key instead of reading beyond
 * items. Conversation rows take the time from m_clock at each request, so times and the muted mark
 * follow the clock without a change to items.
 */
#include "ui/conversations/conversation_list_sources.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "platform/clock.h"
#include "text/conversation_text.h"
#include "text/voxlet_text.h"

namespace sonvela::ui {

using kit::fromUtf8;

std::vector<kit::ListColumn> conversationListColumns() {
    return {{"Conversation", 240}, {"Last message", 420}, {"When", 100}};
}

ConversationListSource::ConversationListSource(const platform::Clock* clock)
    : m_clock(clock ? clock : &platform::systemClock()) {}

std::size_t ConversationListSource::count() const {
    return items.size();
}

std::string ConversationListSource::key(std::size_t row) const {
    return row < count() ? std::to_string(items[row].id) : std::string();
}

std::string ConversationListSource::rowText(std::size_t row) const {
    return row < count() ? format::conversationRow(items[row], m_clock->wallNow()) : std::string();
}

std::string ConversationListSource::cell(std::size_t row, std::size_t column) const {
    if (row >= count())
        return {};
    const auto& item = items[row];
    // Read once, so the cell is worked out against a single moment.
    const auto now = m_clock->wallNow();
    switch (column) {
    case 0:
        // A heading "Noor" with a mute that hasn't ended reads "Noor, muted"; after the end time
        // it is "Noor" again at the next read.
        return format::conversationHeading(item) + (format::isMuted(item.muted_until, now) ? ", muted" : "");
    case 1:
        return format::lastMessagePreview(item);
    case 2:
        return format::lastMessageTime(item, now);
    default:
        return {};
    }
}

wxString ConversationListSource::text(std::size_t row) const {
    return fromUtf8(rowText(row));
}

wxString ConversationListSource::cellText(std::size_t row, std::size_t column) const {
    return fromUtf8(cell(row, column));
}

kit::ListImages* ConversationListSource::images() const {
    return avatars;
}

int ConversationListSource::imageIndex(std::size_t row) const {
    // -1 stands for no picture.
    if (row >= count())
        return -1;
    const auto& item = items[row];
    // A conversation that isn't a group shows the first other participant's picture. With no other
    // participant listed it falls through to the conversation's own picture, as a group does, so
    // front() is never called on an empty list.
    if (item.type != "group" && !item.other_participants.empty())
        return imageFor(avatars, avatarRefOfMember(item.other_participants.front()));
    return imageFor(avatars,
                    avatarRefOfConversation(static_cast<std::uint64_t>(item.id), item.title, item.photo_url));
}

std::size_t InvitationListSource::count() const {
    return items.size();
}

std::string InvitationListSource::key(std::size_t row) const {
    return row < count() ? std::to_string(items[row].conversation_id) : std::string();
}

wxString InvitationListSource::text(std::size_t row) const {
    return row < count() ? fromUtf8(format::invitationRow(items[row])) : wxString();
}

wxString InvitationListSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

std::string joinedGroupLabel(const std::vector<sdk::models::GroupInvitation>& invitations,
                             std::int64_t conversationId) {
    for (const auto& invitation : invitations) {
        if (invitation.conversation_id != conversationId)
            continue;
        // A missing name and one of nothing but spaces end up the same, as an empty string. The
        // first invitation with a matching id decides.
        const std::string name = invitation.name ? format::trim(*invitation.name) : std::string();
        return name.empty() ? std::string("Group chat") : name;
    }
    return "the group";
}

} // namespace sonvela::ui
