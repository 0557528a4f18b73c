#pragma once
// The rules of a conversation page that need no window: merging pages and live messages, the read
// mark, the page title, why the composer is closed, the message menu's items and the game button's
// label. The page applies them; tests read them directly.

#include "games/table_records.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/message.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela::ui {

/// The kind of a message load.
enum class MessagePage { First = 0, Older = 1, Reload = 2 };

/// A newest-first page put into the rows (oldest first): First and Reload replace them, Older goes in
/// front without the messages already listed. `arrivedMeanwhile` are the messages listed while a
/// replacing page was on its way (live or sent); those the page lacks stay, in id order, so the page
/// never drops a message the member may already have heard. Gives how many rows were gained.
std::size_t mergeMessagePage(std::vector<sdk::models::Message>& rows, MessagePage page,
                             std::vector<sdk::models::Message> newestFirst,
                             const std::vector<sdk::models::Message>& arrivedMeanwhile = {});
/// Appends the messages not yet listed (one row per id, also within `incoming`); gives those added.
std::vector<sdk::models::Message> appendNewMessages(std::vector<sdk::models::Message>& rows,
                                                    std::vector<sdk::models::Message> incoming);
/// Removes every row of that id; true when one went.
bool removeMessage(std::vector<sdk::models::Message>& rows, std::int64_t messageId);
/// The id of the newest row not sent by `me`, 0 when there is none.
std::int64_t newestFromOthers(const std::vector<sdk::models::Message>& rows, const std::string& me);

/// How far the page has told the service the member read. A mark is due for the first look (even at
/// 0) and then for each newer message from someone else. A mark that failed is due again after a
/// pause that starts at 1 s and doubles up to 60 s while the failures go on; once the conversation
/// is gone nothing is due any more.
class ReadMarks {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kFirstPause{1};
    static constexpr std::chrono::seconds kLongestPause{60};

    /// The id to report now, or none. Reporting it moves the mark until `failed` takes it back.
    std::optional<std::int64_t> due(std::int64_t newest, Clock::time_point now);
    /// The report of `id` failed at `now`: it is due again after the pause, which then doubles.
    /// Gives true for the first failure after a success (the one worth a warning).
    bool failed(std::int64_t id, Clock::time_point now);
    /// A report went through: the next failure starts from the shortest pause again.
    void succeeded();
    /// The conversation is gone (or the member with it): no report is due from now on.
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }
    std::int64_t last() const { return m_last; }
    /// The pause the next failure waits.
    std::chrono::seconds nextPause() const { return m_pause; }

private:
    std::int64_t m_last = -1;
    std::int64_t m_before = -1;
    std::optional<Clock::time_point> m_retryAt;
    std::chrono::seconds m_pause = kFirstPause;
    bool m_failing = false;
    bool m_stopped = false;
};

/// A participant's trimmed full name when present and not blank, else the username.
std::string participantName(const sdk::models::ConversationParticipant& participant);
/// The title a detail gives the page: a group's trimmed name or "Group chat"; a direct conversation's
/// other participant (the last one who is not `me`); none when no participant qualifies.
std::optional<std::string> detailTitle(const sdk::models::ConversationDetail& detail, const std::string& me);
/// The title of a direct conversation opened with `userId`: that participant's name, "Conversation"
/// when it is blank or nobody matches.
std::string directTitle(const sdk::models::ConversationDetail& detail, const std::string& userId);

/// Why nothing can be sent, first match; empty when sending is possible.
std::string cannotSendReason(bool removed, bool messagingBlocked, bool signedIn);

/// Hidden: from a blocked sender and not revealed.
bool isHiddenMessage(const sdk::models::Message& message, const std::set<std::int64_t>& revealed);
/// The content type is exactly "audio".
bool isVoiceMessage(const sdk::models::Message& message);

/// The items of the message menu, in menu order.
enum class MessageAction {
    Show,
    Play,
    Pause,
    SaveAudio,
    Reply,
    JumpToOriginal,
    ViewProfile,
    Copy,
    Links,
    Report,
    Delete,
};
/// What the message menu depends on besides the message.
struct MessageMenuFacts {
    bool own = false;         ///< the member sent it
    bool hidden = false;      ///< blocked and not revealed
    bool canSend = false;     ///< the composer is open
    bool playingThis = false; ///< the page's player plays this message now
};
/// The message's items; none for a system message.
std::vector<MessageAction> messageActions(const sdk::models::Message& message, const MessageMenuFacts& facts);
/// "View <name>'s pro&file" with every "&" of the name doubled.
std::string viewProfileLabel(const sdk::models::Message& message);
/// "Voice message 2024-05-01" from the local date of created_at, "Voice message" when it does not read.
std::string voiceMessageTitle(const sdk::models::Message& message);

/// The game button's label for the held table ("Chess, your turn. Open the table", "&" doubled), or
/// none when there is no table or it was cancelled.
std::optional<std::string> gameButtonLabel(const std::optional<games::TableSummary>& table, bool myTurn);

} // namespace sonvela::ui
