/*
 * Holds the rules of a conversation page apart from any window: merging and removing messages,
 * deciding when to report reading, and choosing titles, menu items and labels. The merge functions
 * keep rows oldest first with one row per id, and newestFromOthers scans from the end relying on
 * that order. ReadMarks is the one part with state: due hands out an id to report, and failed or
 * succeeded must then be told how it went.
 */
#include "ui/conversations/message_rules.h"

#include "text/conversation_text.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/menus/menu_label.h"

#include <algorithm>
#include <unordered_set>

namespace sonvela::ui {

using sdk::models::Message;

namespace {
std::unordered_set<std::int64_t> idsOf(const std::vector<Message>& rows) {
    std::unordered_set<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& m : rows)
        ids.insert(m.id);
    return ids;
}
} // namespace

// For an older page, puts the unknown messages in front and returns how many; for other pages,
// rebuilds the rows and returns by how much they grew. Messages that arrived during the request
// are merged only in the rebuild, as an older page leaves existing rows in place.
std::size_t mergeMessagePage(std::vector<Message>& rows, MessagePage page, std::vector<Message> newestFirst,
                             const std::vector<Message>& arrivedMeanwhile) {
    std::reverse(newestFirst.begin(), newestFirst.end());
    const std::size_t before = rows.size();
    if (page != MessagePage::Older) {
        // One row per id even when the service repeats a message within a page.
        rows.clear();
        appendNewMessages(rows, std::move(newestFirst));
        auto known = idsOf(rows);
        // Messages received while the page was on its way would be lost by the clear above, so
        // those the page lacks are put back.
        for (const auto& m : arrivedMeanwhile) {
            if (!known.insert(m.id).second)
                continue;
            // Newer ids go last; one the page passed over goes where its id puts it.
            const auto at =
                std::find_if(rows.rbegin(), rows.rend(), [&m](const Message& r) { return r.id < m.id; });
            // The search runs from the end to the last smaller id, and base() is the position just
            // after it. With rows 5, 8, 9, id 7 stops at 5 and goes before 8, while id 10 goes to
            // the end.
            rows.insert(at.base(), m);
        }
        // The sizes are unsigned, so a page shorter than the old rows must give 0: 50 rows
        // replaced by 25 would otherwise wrap to a huge number.
        return rows.size() > before ? rows.size() - before : 0;
    }
    auto known = idsOf(rows);
    std::vector<Message> fresh;
    for (auto& m : newestFirst)
        if (known.insert(m.id).second)
            fresh.push_back(std::move(m));
    rows.insert(rows.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    return fresh.size();
}

// Returns just the messages that were new, in order, so the caller can act on them without
// comparing lists.
std::vector<Message> appendNewMessages(std::vector<Message>& rows, std::vector<Message> incoming) {
    auto known = idsOf(rows);
    std::vector<Message> added;
    for (auto& m : incoming) {
        if (!known.insert(m.id).second)
            continue;
        rows.push_back(m);
        added.push_back(std::move(m));
    }
    return added;
}

bool removeMessage(std::vector<Message>& rows, std::int64_t messageId) {
    return std::erase_if(rows, [messageId](const Message& m) { return m.id == messageId; }) > 0;
}

// A sender without an id counts as someone else. The result is 0 when every row is the member's
// own or there are none.
std::int64_t newestFromOthers(const std::vector<Message>& rows, const std::string& me) {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (it->sender.id.empty() || it->sender.id != me)
            return it->id;
    return 0;
}

// Records the id as reported before the outcome is known, so a second call with the same newest
// message gives nothing. After 40, a call with 42 sets m_before to 40 and m_last to 42. A negative
// m_last means nothing has been reported yet.
std::optional<std::int64_t> ReadMarks::due(std::int64_t newest, Clock::time_point now) {
    if (m_stopped || (m_retryAt && now < *m_retryAt))
        return std::nullopt;
    if (m_last >= 0 && newest <= m_last)
        return std::nullopt;
    m_retryAt.reset();
    m_before = m_last;
    m_last = newest;
    return newest;
}

bool ReadMarks::failed(std::int64_t id, Clock::time_point now) {
    // Only the latest report moves the mark back; an older failure after a newer report changes nothing.
    if (m_last != id)
        return false;
    m_last = m_before;
    // The wait uses the current pause, which is doubled only afterwards: a pause of 2 seconds is
    // followed by one of 4, up to kLongestPause. The result is true only for the first failure in
    // a run, so a caller can tell it from the repeats.
    m_retryAt = now + m_pause;
    m_pause = std::min(m_pause * 2, std::chrono::seconds(kLongestPause));
    const bool first = !m_failing;
    m_failing = true;
    return first;
}

void ReadMarks::succeeded() {
    m_pause = kFirstPause;
    m_failing = false;
}

std::string participantName(const sdk::models::ConversationParticipant& participant) {
    if (participant.full_name) {
        std::string name = format::trim(*participant.full_name);
        if (!name.empty())
            return name;
    }
    return participant.username;
}

std::optional<std::string> detailTitle(const sdk::models::ConversationDetail& detail, const std::string& me) {
    if (detail.type == "group") {
        std::string name = detail.name ? format::trim(*detail.name) : std::string();
        return name.empty() ? std::string("Group chat") : name;
    }
    // With several others in a direct conversation the last one listed gives the title. No other
    // participant, or one with an empty name, gives no title.
    std::optional<std::string> title;
    for (const auto& p : detail.participants)
        if (p.user_id != me)
            title = participantName(p);
    if (title && title->empty())
        return std::nullopt;
    return title;
}

std::string directTitle(const sdk::models::ConversationDetail& detail, const std::string& userId) {
    for (const auto& p : detail.participants)
        if (p.user_id == userId)
            return format::conversationTitle(participantName(p));
    return format::conversationTitle("");
}

std::string cannotSendReason(bool removed, bool messagingBlocked, bool signedIn) {
    // The order sets which reason is told when several apply: removal first, then blocking, then
    // being signed out. Empty means sending is allowed.
    if (removed)
        return "You're no longer in this group.";
    if (messagingBlocked)
        return "You can't reply to this conversation. Messaging has been restricted due to blocking.";
    if (signedIn)
        return {};
    return "Sign in to send messages.";
}

bool isHiddenMessage(const Message& message, const std::set<std::int64_t>& revealed) {
    return message.from_blocked && !revealed.contains(message.id);
}

bool isVoiceMessage(const Message& message) {
    return message.content.type == "audio";
}

std::vector<MessageAction> messageActions(const Message& message, const MessageMenuFacts& facts) {
    if (format::isSystemMessage(message))
        return {};
    // A hidden message offers only Show, so no other action can reveal its content or sender
    // first.
    if (facts.hidden)
        return {MessageAction::Show};
    const bool voice = isVoiceMessage(message);
    std::vector<MessageAction> items;
    if (voice) {
        items.push_back(facts.playingThis ? MessageAction::Pause : MessageAction::Play);
        if (facts.own)
            items.push_back(MessageAction::SaveAudio);
    }
    if (facts.canSend)
        items.push_back(MessageAction::Reply);
    if (message.replied_to)
        items.push_back(MessageAction::JumpToOriginal);
    items.push_back(MessageAction::ViewProfile);
    if (!voice) {
        items.push_back(MessageAction::Copy);
        items.push_back(MessageAction::Links);
    }
    // Exactly one of the two closes the list. Someone else's text message with sending allowed and
    // no original gives Reply, ViewProfile, Copy, Links, Report.
    items.push_back(facts.own ? MessageAction::Delete : MessageAction::Report);
    return items;
}

std::string viewProfileLabel(const Message& message) {
    // Doubling makes an ampersand in a name show as itself, leaving the one in "pro&file" as the
    // only access key.
    return "View " + ampersandsDoubled(format::messageSender(message.sender)) + "'s pro&file";
}

std::string voiceMessageTitle(const Message& message) {
    const auto when = format::parseTimestamp(message.created_at);
    return when ? "Voice message " + format::localDate(*when) : std::string("Voice message");
}

std::optional<std::string> gameButtonLabel(const std::optional<games::TableSummary>& table, bool myTurn) {
    if (!table || table->status == "cancelled")
        return std::nullopt;
    // The turn matters only once lobby and finished are ruled out, so a finished table reads
    // "over" even if myTurn is still true.
    const char* word = table->status == "lobby"      ? "not started yet"
                       : table->status == "finished" ? "over"
                       : myTurn                      ? "your turn"
                                                     : "in play";
    return ampersandsDoubled(table->name + ", " + word + ". Open the table");
}

} // namespace sonvela::ui
