/*
 * Turns stored messages into the texts and pictures of list rows, computing each on request so
 * that a newly revealed message or a later clock time shows without any cached text to update. The
 * string methods do the work in UTF-8, and the wxString overrides only convert their results. Row
 * indexes past the end give empty texts or image -1.
 */
#include "ui/conversations/message_list_source.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "platform/clock.h"
#include "text/conversation_text.h"
#include "text/time_text.h"
#include "ui/conversations/message_rules.h"

namespace sonvela::ui {

using kit::fromUtf8;

MessageListSource::MessageListSource(const platform::Clock* clock)
    : m_clock(clock ? clock : &platform::systemClock()) {}

std::size_t MessageListSource::count() const {
    return messages.size();
}

// Keying by message id lets a row be recognised after older messages are put in front of it and
// its index changes.
std::string MessageListSource::key(std::size_t row) const {
    return row < count() ? std::to_string(messages[row].id) : std::string();
}

std::string MessageListSource::rowLabel(std::size_t row) const {
    if (row >= count())
        return {};
    const auto& m = messages[row];
    return format::messageRow(m, m_clock->wallNow(), revealedMessages.contains(m.id));
}

std::string MessageListSource::cell(std::size_t row, std::size_t column) const {
    if (row >= count())
        return {};
    const auto& m = messages[row];
    // Hiding wins over every other case: the sender cell stays empty and the body is replaced, so
    // neither gives away who wrote or what.
    const bool hidden = isHiddenMessage(m, revealedMessages);
    const bool system = format::isSystemMessage(m);
    switch (column) {
    case 0:
        return hidden || system ? std::string() : format::messageSender(m.sender);
    case 1: {
        if (hidden)
            return "Message from someone you blocked";
        std::string body = format::messageText(m);
        if (system)
            return body;
        // The length goes on before the reply prefix, so a voice reply to Ana reads "Reply to Ana.
        // ", then the body, then the length in brackets.
        if (isVoiceMessage(m) && m.content.duration_seconds)
            body += " (" + format::durationText(static_cast<double>(*m.content.duration_seconds)) + ")";
        if (m.replied_to)
            body = "Reply to " + format::messageSender(m.replied_to->author) + ". " + body;
        return body;
    }
    case 2:
        return format::messageTime(m.created_at, m_clock->wallNow());
    default:
        return {};
    }
}

wxString MessageListSource::text(std::size_t row) const {
    return fromUtf8(rowLabel(row));
}

wxString MessageListSource::cellText(std::size_t row, std::size_t column) const {
    return fromUtf8(cell(row, column));
}

kit::ListImages* MessageListSource::images() const {
    return avatars;
}

int MessageListSource::imageIndex(std::size_t row) const {
    if (row >= count())
        return -1;
    const auto& m = messages[row];
    // Own and system rows get the blank image instead of -1. The empty-id check keeps a sender
    // without an id from matching an unset myUserId.
    if ((!m.sender.id.empty() && m.sender.id == myUserId) || format::isSystemMessage(m))
        return blankImageIndex(avatars);
    auto ref = avatarRefOfUser(m.sender);
    // A blocked sender's photo is never fetched, revealed or not.
    if (m.from_blocked)
        ref = withoutPhoto(std::move(ref));
    return imageFor(avatars, ref);
}

std::vector<kit::ListColumn> MessageListSource::columns() {
    return {{"From", 160}, {"Message", 440}, {"Time", 90}};
}

} // namespace sonvela::ui
