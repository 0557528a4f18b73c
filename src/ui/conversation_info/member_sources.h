/*
 * Two list sources that keep their rows in a public vector, which the owner fills before the list
 * reads it. A row number indexes that vector unchecked, so it must stay below count().
 */
#pragma once
// The rows of the conversation information page: the members ("You, owner") and the open
// invitations ("Noor Haddad, invited by Mina").

#include "kit/list_source.h"
#include "sdk/models/conversation_detail.h"

#include <string>
#include <vector>

namespace sonvela::ui {

class Avatars;

class MemberListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return items.size(); }
    // The user id identifies the row, so a selection kept by key can follow a person whose
    // position has changed.
    std::string key(std::size_t row) const override { return items[row].user_id; }
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::ConversationParticipant> items;
    // A plain pointer that this class doesn't own or delete.
    Avatars* avatars = nullptr;
    // Read through the pointer at each text() call, so a changed id shows at the next read; null
    // is allowed.
    const std::string* myUserId = nullptr;
};

class InvitedListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return items.size(); }
    std::string key(std::size_t row) const override { return items[row].user.user_id; }
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::ConversationInvitation> items;
    Avatars* avatars = nullptr;
};

} // namespace sonvela::ui
