#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sdk/models/conversation.h"
#include "sdk/models/conversation_detail.h"
#include "sdk/models/message.h"
#include "sdk/models/profile.h"
#include "text/time_text.h"

namespace sonvela::format {

/// Trimmed title, or "Conversation" when it is empty.
std::string conversationTitle(const std::string& title);
/// What a conversation is called: its trimmed title; without one, the other participants' names
/// joined by ", " (a direct conversation reads as the other person, as its page is titled), else
/// "Group chat" for a group and "Conversation" for the rest.
std::string conversationName(const sdk::models::ConversationListItem& item);
/// Name with " (3 unread)" when there are unread messages.
std::string conversationHeading(const sdk::models::ConversationListItem& item);
/// The "Last message" cell.
std::string lastMessagePreview(const sdk::models::ConversationListItem& item);
/// The "When" cell.
std::string lastMessageTime(const sdk::models::ConversationListItem& item, TimePoint now);
/// Muted "always" or until a time after now.
bool isMuted(const std::optional<std::string>& mutedUntil, TimePoint now);
/// The spoken line of a conversation row.
std::string conversationRow(const sdk::models::ConversationListItem& item, TimePoint now);
/// The line of a pending group invitation.
std::string invitationRow(const sdk::models::GroupInvitation& invitation);
/// Trimmed full name when it has one, else the username unchanged.
std::string conversationUserName(const sdk::models::ConversationUser& user);
/// A message the service wrote about the group.
bool isSystemMessage(const sdk::models::Message& message);
/// The sender's name, "Anonymous User" when there is none.
std::string messageSender(const sdk::models::Profile& profile);
/// The base text of the "Message" column.
std::string messageText(const sdk::models::Message& message);
/// shortTime of a service timestamp, empty when it does not parse.
std::string messageTime(const std::string& timestamp, TimePoint now);
/// The spoken line of a message row; showBlocked reveals a blocked sender's message.
std::string messageRow(const sdk::models::Message& message, TimePoint now, bool showBlocked);
/// One line for a new-message notice.
std::string messagePreview(const sdk::models::Message& message);
/// "2 minutes 5 seconds".
std::string spokenDuration(double seconds);
/// The non-empty parts joined by ", ".
std::string joinNonEmpty(const std::vector<std::string>& parts);

} // namespace sonvela::format
