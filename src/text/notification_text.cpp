/*
 * Turns a notification into the sentence and row label the member reads. notificationRowLabel adds
 * the read state and time to notificationText, which takes its subject from actorsText and
 * actorName. Missing names, titles and bubbles get general words, so a sentence can still be
 * formed. wordIndexAt stands apart and finds a word from a character position.
 */
#include "text/notification_text.h"

#include <fmt/format.h>

#include "text/length_limits.h"
#include "text/readable_speech.h"
#include "text/voxlet_text.h"

namespace sonvela::format {

std::string trimWhitespace(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Tries the full name, then the username, then "Someone". Names from the service are trimmed
// before the cut, so outer blanks don't use up the limit.
std::string actorName(const sdk::models::Profile& profile) {
    if (profile.full_name && !profile.full_name->empty()) {
        // A full name of blanks only trims to nothing; the username then names the actor.
        std::string name = trim(*profile.full_name);
        if (!name.empty())
            return shownText(std::move(name), kShownNameLimit);
    }
    if (!profile.username.empty())
        return shownText(trim(profile.username), kShownNameLimit);
    return "Someone";
}

std::string actorsText(const sdk::models::Notification& notification) {
    const auto& actors = notification.actors;
    switch (actors.size()) {
    case 0:
        return "Someone";
    case 1:
        return actorName(actors[0]);
    case 2:
        return actorName(actors[0]) + " and " + actorName(actors[1]);
    default:
        // Reached from three actors up, so "others" is always plural: three give the first name
        // "and 2 others".
        return fmt::format("{} and {} others", actorName(actors[0]), actors.size() - 1);
    }
}

std::string notificationText(const sdk::models::Notification& notification, const std::string& myId) {
    const std::string a = actorsText(notification);
    // The two approval sentences use this to leave the actor out instead of saying "Someone
    // approved".
    const bool noActors = notification.actors.empty();
    const auto& targets = notification.target_entities;
    // A bubble that is missing and one whose name is all blanks both end up as "a bubble".
    std::string bubble = targets.bubble ? trimWhitespace(targets.bubble->name) : std::string();
    if (bubble.empty())
        bubble = "a bubble";
    std::string quote;
    if (targets.voxlet) {
        // The quote brings its own leading blank, so the comment sentences can append it as it is.
        // It stays empty when there is no title.
        const std::string title = trimWhitespace(targets.voxlet->title);
        // The service's title inside the program's sentence: said cut where it is long.
        if (!title.empty())
            quote = " \"" + readableSpeech(title) + "\"";
    }

    const std::string& type = notification.type;
    if (type == "new_follower")
        return a + " followed you";
    if (type == "voxlet_comment") {
        if (!targets.voxlet)
            return a + " commented on a voxlet";
        const auto& author = targets.voxlet->author;
        // The check for an empty myId matters: without it, an unknown member and an author without
        // an id would match and the voxlet would be called "your".
        if (!myId.empty() && myId == author.id)
            return a + " commented on your voxlet" + quote;
        // Without this, actorName would return "Someone" for an author with no names, giving
        // "Someone's voxlet".
        if (author.username.empty() && !author.full_name)
            return a + " commented on a voxlet" + quote;
        return a + " commented on " + actorName(author) + "'s voxlet" + quote;
    }
    if (type == "voxlet_mention")
        return a + " mentioned you in a voxlet";
    if (type == "voxlet_reaction")
        return a + " reacted to your voxlet";
    if (type == "comment_reaction")
        return a + " reacted to your comment";
    if (type == "comment_reply")
        return a + " replied to your comment";
    if (type == "message_reply")
        return a + " replied to your message";
    if (type == "bubble_join_request")
        return a + " asked to join " + bubble;
    if (type == "bubble_request_approved")
        return noActors ? "Your request to join " + bubble + " was approved"
                        : a + " approved your request to join " + bubble;
    if (type == "bubble_invite")
        return a + " invited you to " + bubble;
    if (type == "bubble_new_post")
        return a + " posted in " + bubble;
    if (type == "follow_request_received")
        return a + " requested to follow you";
    if (type == "follow_request_approved")
        return noActors ? std::string("Your follow request was accepted")
                        : a + " accepted your follow request";
    // A type not known here is shown as the service sent it, so the row still says who acted.
    return a + " " + type;
}

std::string notificationRowLabel(const sdk::models::Notification& notification, const std::string& myId,
                                 TimePoint now) {
    std::string time;
    if (const auto updated = parseTimestamp(notification.updated_at))
        time = relativeTimeText(*updated, now);
    std::string row = notificationText(notification, myId) + " - " + time;
    // The read state is the presence of read_at, not its value. "Unread" goes in front, so it is
    // met before the rest of the row.
    return notification.read_at ? row : "Unread, " + row;
}

// Position counts code points, not bytes, and the result is the word begun last before it. In "go
// to bed", position 4 covers "go t", where two words have begun, so the index is 1.
std::size_t wordIndexAt(const std::string& text, std::size_t position) {
    std::size_t counted = 0, words = 0;
    // Starting as if after a blank makes a word at the very start count.
    bool previousSpace = true;
    for (unsigned char byte : text) {
        if (counted >= position)
            break;
        // Continuation bytes are neither counted nor looked at, so "é" is one character.
        if ((byte & 0xC0) == 0x80)
            continue;
        ++counted;
        // Only ASCII white space separates words; every other character belongs to one.
        const bool space = byte == ' ' || (byte >= '\t' && byte <= '\r');
        if (!space && previousSpace)
            ++words;
        previousSpace = space;
    }
    // Position 0, an empty text and leading blanks all give 0, so a caller can't tell "no word
    // yet" from the first word.
    return words == 0 ? 0 : words - 1;
}

} // namespace sonvela::format
