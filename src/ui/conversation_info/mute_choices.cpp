/*
 * Holds the fixed table of timed mutes, turns a choice into an end time, and words the outcome of
 * adding people by joining the counts that aren't zero.
 */
#include "ui/conversation_info/mute_choices.h"

#include "text/time_text.h"

namespace sonvela::ui::conversationActions {

namespace {

void appendCount(std::string& text, std::size_t n, const std::string& word) {
    if (n == 0)
        return;
    // The comma needs something before it: 0 added and 2 invited gives "2 invited".
    if (!text.empty())
        text += ", ";
    text += std::to_string(n) + " " + word;
}

} // namespace

const std::vector<MuteDuration>& muteDurations() {
    // Hours throughout: a week is 7 * 24 = 168.
    static const std::vector<MuteDuration> table = {
        {"For 1 &hour", 1}, {"For &8 hours", 8}, {"For 1 &week", 168}};
    return table;
}

std::string muteEndAt(std::chrono::system_clock::time_point now, int hours) {
    return format::isoTimestamp(now + std::chrono::hours(hours));
}

std::string addResultText(std::size_t added, std::size_t invited, std::size_t notAdded) {
    std::string text;
    appendCount(text, added, "added");
    appendCount(text, invited, "invited");
    appendCount(text, notAdded, "couldn't be added");
    return text;
}

} // namespace sonvela::ui::conversationActions
