#pragma once
// The rows of the Messages tab: the member's conversations, and the group invitations waiting for
// an answer. Texts are made when the list asks for a row.

#include "kit/list_source.h"
#include "sdk/models/conversation.h"
#include "sdk/models/conversation_detail.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui {

class Avatars;

/// "Conversation", "Last message" and "When".
std::vector<kit::ListColumn> conversationListColumns();

class ConversationListSource final : public kit::ListSource {
public:
    /// The clock dates the rows and their muting (the system clock when null); it outlives the source.
    explicit ConversationListSource(const platform::Clock* clock = nullptr);

    std::size_t count() const override;
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    /// The row's line and its cells in UTF-8; empty past the last row.
    std::string rowText(std::size_t row) const;
    std::string cell(std::size_t row, std::size_t column) const;

    std::vector<sdk::models::ConversationListItem> items;
    Avatars* avatars = nullptr;

private:
    const platform::Clock* m_clock;
};

class InvitationListSource final : public kit::ListSource {
public:
    std::size_t count() const override;
    /// The group's conversation id in decimal.
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;

    std::vector<sdk::models::GroupInvitation> items;
};

/// What joining a group says and titles it: its trimmed name, "Group chat" for a blank one (as its
/// row reads), "the group" when the invitation is no longer listed.
std::string joinedGroupLabel(const std::vector<sdk::models::GroupInvitation>& invitations,
                             std::int64_t conversationId);

} // namespace sonvela::ui
