#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/bubble.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/zone_list.h"
#include "text/time_text.h"

namespace sonvela::format {

/// One entry of the composer's "Post to" choice.
struct PostTarget {
    bool isBubble = false;
    std::string key; ///< the bubble's public id or the zone's slug
    std::string label;
    bool operator==(const PostTarget&) const = default;
};

/// The main zone, then the member's bubbles, then the other zones by name.
std::vector<PostTarget> postTargets(const std::vector<sdk::models::Zone>& zones,
                                    const std::vector<sdk::models::Bubble>& bubbles);
/// The first zone entry, if any.
std::optional<std::size_t> firstZoneIndex(const std::vector<PostTarget>& targets);
/// Writes the chosen destination into the publish request.
void applyPostTarget(sdk::models::CreateVoxletRequest& request, const PostTarget& target,
                     const std::string& visibility);
/// "59 seconds", "90 minutes", "2 hours".
std::string waitText(std::chrono::seconds wait);
/// "You can post again in 5 minutes." while a wait lasts, else empty.
std::string postWaitText(const std::optional<TimePoint>& until, TimePoint now);
/// The composer's import limit sentence.
std::string importLimitText(std::int64_t perDay, std::int64_t used, const std::optional<TimePoint>& until,
                            TimePoint now);
/// Why an import is refused, or empty when it may go ahead.
std::string importBlockedText(std::int64_t perDay, std::int64_t used, const std::optional<TimePoint>& until,
                              TimePoint now);

/// What is kept of the member's work that hasn't gone out, for what is said at the start, at the exit
/// and at a sign-out: "2 voice messages, 1 audio comment and a voxlet"; empty when nothing is kept.
std::string keptWorkText(std::size_t voiceMessages, std::size_t audioComments, std::size_t voxlets);

} // namespace sonvela::format
