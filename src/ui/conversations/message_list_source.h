#pragma once
// The rows of a conversation page: its loaded messages, oldest first and one per id, with the
// blocked senders' messages the member chose to show. Texts are made when the list asks for a row.

#include "kit/list_source.h"
#include "sdk/models/message.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui {

class Avatars;

class MessageListSource final : public kit::ListSource {
public:
    /// The clock dates the rows (the system clock when null); it outlives the source.
    explicit MessageListSource(const platform::Clock* clock = nullptr);

    std::size_t count() const override;
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    /// The label and the three cells in UTF-8; empty past the last row.
    std::string rowLabel(std::size_t row) const;
    std::string cell(std::size_t row, std::size_t column) const;

    /// "From", "Message" and "Time".
    static std::vector<kit::ListColumn> columns();

    std::vector<sdk::models::Message> messages;
    std::set<std::int64_t> revealedMessages; ///< only grows, so reloads keep what was shown
    Avatars* avatars = nullptr;
    std::string myUserId;

private:
    const platform::Clock* m_clock;
};

} // namespace sonvela::ui
