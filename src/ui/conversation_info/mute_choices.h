#pragma once
// The timed muting choices and the words that tell how a group start or an add went: the parts of
// the conversation actions that need no window.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui::conversationActions {

struct MuteDuration {
    const char* label;
    int hours;
};

/// "For 1 &hour", "For &8 hours", "For 1 &week", in menu order.
const std::vector<MuteDuration>& muteDurations();

/// The end time of a timed choice made at `now`, as the service reads it.
std::string muteEndAt(std::chrono::system_clock::time_point now, int hours);

/// "2 added, 1 invited", "1 added, 1 couldn't be added"; empty when all three are 0.
std::string addResultText(std::size_t added, std::size_t invited, std::size_t notAdded);

} // namespace sonvela::ui::conversationActions
