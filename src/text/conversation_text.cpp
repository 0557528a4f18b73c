/*
 * Words conversations, invitations and messages for lists, spoken rows and notices.
 * conversationRow joins the heading, last message, time and muted state, each made by its own
 * function, while messageRow and messagePreview do the same work for a single message. Joining
 * through joinNonEmpty lets a piece opt out by being empty, such as a time that didn't parse.
 * System messages are handled ahead of blocked senders throughout, and blocked senders ahead of
 * any sender name or content.
 */
#include "text/conversation_text.h"

#include "text/readable_speech.h"

#include <fmt/format.h>

#include "text/voxlet_text.h"

namespace sonvela::format {
namespace {

const char* const kBlockedMessage = "Message from someone you blocked";

} // namespace

// The separator depends on what has been written so far and not on the index, so leading empty
// parts leave no stray comma: "", "a", "", "b" gives "a, b".
std::string joinNonEmpty(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += part;
    }
    return out;
}

std::string conversationTitle(const std::string& title) {
    std::string t = trim(title);
    return t.empty() ? std::string("Conversation") : t;
}

std::string conversationName(const sdk::models::ConversationListItem& item) {
    std::string name = trim(item.title);
    if (!name.empty())
        return name;
    // Names are trimmed before joining so that a blank one drops out. If all of them are blank, or
    // nobody else is listed, the join is empty and the type decides the fallback.
    std::vector<std::string> others;
    for (const auto& person : item.other_participants)
        others.push_back(trim(conversationUserName(person)));
    name = joinNonEmpty(others);
    if (!name.empty())
        return name;
    return item.type == "group" ? std::string("Group chat") : std::string("Conversation");
}

std::string conversationHeading(const sdk::models::ConversationListItem& item) {
    std::string heading = conversationName(item);
    if (item.unread_count > 0)
        heading += fmt::format(" ({} unread)", item.unread_count);
    return heading;
}

// A zero part is left out: 125 reads "2 minutes 5 seconds", 120 reads "2 minutes" and 45 reads "45
// seconds". Zero has neither part and needs its own text.
std::string spokenDuration(double seconds) {
    const std::int64_t s = std::max<std::int64_t>(roundCount(seconds), 0);
    const std::int64_t minutes = s / 60, rest = s % 60;
    std::string text;
    if (minutes > 0)
        text = fmt::format("{} {}", minutes, minutes == 1 ? "minute" : "minutes");
    if (rest > 0) {
        if (!text.empty())
            text += ' ';
        text += fmt::format("{} {}", rest, rest == 1 ? "second" : "seconds");
    }
    return s == 0 ? std::string("0 seconds") : text;
}

std::string lastMessagePreview(const sdk::models::ConversationListItem& item) {
    const auto& last = item.last_message;
    // An empty created_at is the sign that there is no last message, so it is tested before any
    // other field is read.
    if (last.created_at.empty())
        return "No messages yet";
    // A system text that is blank after trimming doesn't end the search; the item is then
    // described like an ordinary message.
    if (last.system_text) {
        std::string system = trim(*last.system_text);
        if (!system.empty())
            return system;
    }
    if (last.from_blocked)
        return kBlockedMessage;
    const std::string sender = trim(last.sender_display_name);
    if (last.kind == "audio") {
        // Only a missing length drops the brackets here; a length of 0 is spoken as "0 seconds".
        // messageRow treats 0 as unknown instead.
        if (!last.duration_seconds)
            return sender + ": voice message";
        return sender + ": voice message (" + spokenDuration(static_cast<double>(*last.duration_seconds)) +
               ")";
    }
    const std::string preview = last.preview ? trim(*last.preview) : std::string();
    return sender + ": " + (preview.empty() ? std::string("Message") : preview);
}

std::string messageTime(const std::string& timestamp, TimePoint now) {
    const auto when = parseTimestamp(timestamp);
    return when ? shortTime(*when, now) : std::string();
}

std::string lastMessageTime(const sdk::models::ConversationListItem& item, TimePoint now) {
    if (item.last_message.created_at.empty())
        return {};
    return messageTime(item.last_message.created_at, now);
}

// An end that doesn't parse counts as not muted, and so does one equal to now, because the
// comparison is strict.
bool isMuted(const std::optional<std::string>& mutedUntil, TimePoint now) {
    if (!mutedUntil)
        return false;
    if (*mutedUntil == "always")
        return true;
    const auto until = parseTimestamp(*mutedUntil);
    return until && *until > now;
}

std::string conversationRow(const sdk::models::ConversationListItem& item, TimePoint now) {
    return joinNonEmpty({conversationHeading(item), lastMessagePreview(item), lastMessageTime(item, now),
                         isMuted(item.muted_until, now) ? std::string("muted") : std::string()});
}

std::string conversationUserName(const sdk::models::ConversationUser& user) {
    if (user.full_name) {
        std::string name = trim(*user.full_name);
        if (!name.empty())
            return name;
    }
    return user.username;
}

std::string invitationRow(const sdk::models::GroupInvitation& invitation) {
    std::string name = invitation.name ? trim(*invitation.name) : std::string();
    if (name.empty())
        name = "Group chat";
    if (invitation.invited_by)
        return name + ", invited by " + conversationUserName(*invitation.invited_by);
    return name + ", invited";
}

// Either field is enough, so a message with a system type but no text still counts, and its text
// then comes out empty.
bool isSystemMessage(const sdk::models::Message& message) {
    return !message.system.type.empty() || !message.system.text.empty();
}

std::string messageSender(const sdk::models::Profile& profile) {
    if (profile.full_name) {
        std::string name = trim(*profile.full_name);
        if (!name.empty())
            return name;
    }
    if (!profile.username.empty())
        return profile.username;
    return "Anonymous User";
}

// This doesn't look at from_blocked. Callers that must hide a blocked sender's words have to test
// it first, as messageRow and messagePreview do.
std::string messageText(const sdk::models::Message& message) {
    if (isSystemMessage(message))
        return trim(message.system.text);
    if (message.content.type == "audio")
        return "Audio message";
    std::string text = trim(message.content.text.value_or(""));
    return text.empty() ? std::string("Message") : text;
}

std::string messageRow(const sdk::models::Message& message, TimePoint now, bool showBlocked) {
    const std::string time = messageTime(message.created_at, now);
    if (isSystemMessage(message)) {
        std::string text = trim(message.system.text);
        // Trailing full stops and spaces go because the time follows after a comma: "Ann joined.
        // ." becomes "Ann joined", not "Ann joined. ., " and the time.
        while (!text.empty() && (text.back() == '.' || text.back() == ' '))
            text.pop_back();
        return joinNonEmpty({text, time});
    }
    // Returning before the reply prefix is built also keeps the names of the sender and the quoted
    // author out of a hidden row.
    if (message.from_blocked && !showBlocked)
        return joinNonEmpty({kBlockedMessage, time});

    std::string prefix;
    if (message.replied_to)
        prefix = "Reply to " + messageSender(message.replied_to->author) + ". ";
    const std::string sender = messageSender(message.sender);
    if (message.content.type == "audio") {
        const std::int64_t length = message.content.duration_seconds.value_or(0);
        const std::string audio = length > 0
                                      ? "Audio message (" + durationText(static_cast<double>(length)) + ")"
                                      : std::string("Audio message");
        // The audio row puts a colon after the sender and joins the rest, so an unparsed time
        // leaves no trailing comma.
        return prefix + sender + ": " + joinNonEmpty({audio, time});
    }
    return prefix + joinNonEmpty({sender, messageText(message), time});
}

std::string messagePreview(const sdk::models::Message& message) {
    if (isSystemMessage(message))
        return readableSpeech(trim(message.system.text));
    // There is no showBlocked here: a notice hides a blocked sender even if the message list is
    // set to reveal them.
    if (message.from_blocked)
        return kBlockedMessage;
    const std::string sender = messageSender(message.sender);
    if (message.content.type == "audio")
        return sender + " sent a voice message";
    return sender + ": " + readableSpeech(messageText(message));
}

} // namespace sonvela::format
