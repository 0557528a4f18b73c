#pragma once

#include <cstddef>
#include <string>

#include "sdk/models/notification.h"
#include "sdk/models/profile.h"
#include "text/time_text.h"

namespace sonvela::format {

/// One actor's name, "Someone" when the profile has none.
std::string actorName(const sdk::models::Profile& profile);
/// "Someone", "A", "A and B" or "A and 3 others".
std::string actorsText(const sdk::models::Notification& notification);
/// The sentence of a notification; myId is the signed-in member's profile id, empty when unknown.
std::string notificationText(const sdk::models::Notification& notification, const std::string& myId);
/// "Unread, <sentence> - <time>".
std::string notificationRowLabel(const sdk::models::Notification& notification, const std::string& myId,
                                 TimePoint now);
/// Copy without leading and trailing blanks, tabs, CR and LF.
std::string trimWhitespace(const std::string& text);
/// The index of the word holding the code point at position.
std::size_t wordIndexAt(const std::string& text, std::size_t position);

} // namespace sonvela::format
