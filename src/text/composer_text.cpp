/*
 * Turns the composer's choices and limits into list entries, request fields and sentences.
 * postTargets builds the destinations, firstZoneIndex finds a zone among them, and applyPostTarget
 * writes the chosen one into the request. The wait and import sentences share waitText, and
 * importBlockedText decides whether importLimitText has to be shown. The caller passes in the
 * current time, so results depend on the arguments alone.
 */
#include "text/composer_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "text/voxlet_text.h"

namespace sonvela::format {
namespace {

constexpr const char* kMainZone = "voxlets";

// Rounds up for a non-negative a and a positive b: 61 / 60 gives 1 with remainder 1, so 2. A
// negative a would come out too high, because division truncates toward zero.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

std::chrono::seconds remaining(TimePoint until, TimePoint now) {
    return std::chrono::duration_cast<std::chrono::seconds>(until - now);
}

} // namespace

std::vector<PostTarget> postTargets(const std::vector<sdk::models::Zone>& zones,
                                    const std::vector<sdk::models::Bubble>& bubbles) {
    std::vector<const sdk::models::Zone*> open;
    // A zone that doesn't say whether posting is allowed counts as open. The pointers refer into
    // the caller's vector, which outlives them here.
    for (const auto& zone : zones)
        if (zone.can_post.value_or(true))
            open.push_back(&zone);
    std::sort(open.begin(), open.end(), [](const auto* a, const auto* b) { return a->name < b->name; });

    std::vector<PostTarget> targets;
    for (const auto* zone : open)
        if (zone->slug == kMainZone) {
            targets.push_back({false, zone->slug, trim(zone->name)});
            break;
        }
    // A bubble without my_role is left out, since the member holds no role in it.
    for (const auto& bubble : bubbles)
        if (bubble.my_role)
            targets.push_back({true, bubble.public_id, trim(bubble.name) + " bubble"});
    bool mainSkipped = false;
    for (const auto* zone : open) {
        // Only the entry already listed first is skipped; a second zone with the same slug still shows.
        if (zone->slug == kMainZone && !mainSkipped) {
            mainSkipped = true;
            continue;
        }
        targets.push_back({false, zone->slug, trim(zone->name)});
    }
    return targets;
}

std::optional<std::size_t> firstZoneIndex(const std::vector<PostTarget>& targets) {
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!targets[i].isBubble)
            return i;
    return std::nullopt;
}

// Each branch clears the other's fields, so a request reused after the choice changed can't carry
// both a bubble and a zone. The visibility argument is ignored for a bubble.
void applyPostTarget(sdk::models::CreateVoxletRequest& request, const PostTarget& target,
                     const std::string& visibility) {
    if (target.isBubble) {
        request.bubble_id = target.key;
        request.visibility.reset();
        request.zone_slug.reset();
    } else {
        request.bubble_id.reset();
        request.visibility = visibility;
        request.zone_slug = target.key;
    }
}

// A wait under one second counts as 1, so the text doesn't say "0 seconds". Larger units round up
// so that the member isn't told to return too early: 61 seconds reads as 2 minutes, 5400 as 90
// minutes, and 5401 becomes 91 minutes and so 2 hours.
std::string waitText(std::chrono::seconds wait) {
    const std::int64_t seconds = std::max<std::int64_t>(wait.count(), 1);
    if (seconds < 60)
        return countNoun(seconds, "second");
    const std::int64_t minutes = ceilDiv(seconds, 60);
    if (minutes <= 90)
        return countNoun(minutes, "minute");
    return countNoun(ceilDiv(minutes, 60), "hour");
}

std::string postWaitText(const std::optional<TimePoint>& until, TimePoint now) {
    if (!until || !(now < *until))
        return {};
    return "You can post again in " + waitText(remaining(*until, now)) + ".";
}

std::string importLimitText(std::int64_t perDay, std::int64_t used, const std::optional<TimePoint>& until,
                            TimePoint now) {
    // The order matters: a plan without imports is named before any wait, and a running wait
    // before the count left.
    if (perDay <= 0)
        return "Importing from links isn't part of your plan.";
    if (until && now < *until)
        return "You can import again in " + waitText(remaining(*until, now)) + ".";
    // A negative count from the server must not overflow the subtraction.
    std::int64_t left = 0;
    if (__builtin_sub_overflow(perDay, used, &left))
        left = INT64_MAX;
    if (left < 0)
        left = 0;
    return countOfTotal(left, perDay, "import", "imports") + " left today.";
}

std::string importBlockedText(std::int64_t perDay, std::int64_t used, const std::optional<TimePoint>& until,
                              TimePoint now) {
    // With perDay 5 and used 5 this blocks even without a wait, and the sentence then reports 0
    // left.
    if (used >= perDay || (until && now < *until))
        return importLimitText(perDay, used, until, now);
    return {};
}

std::string keptWorkText(std::size_t voiceMessages, std::size_t audioComments, std::size_t voxlets) {
    std::vector<std::string> parts;
    if (voiceMessages > 0)
        parts.push_back(countNoun(static_cast<std::int64_t>(voiceMessages), "voice message"));
    if (audioComments > 0)
        parts.push_back(countNoun(static_cast<std::int64_t>(audioComments), "audio comment"));
    if (voxlets == 1)
        parts.emplace_back("a voxlet");
    else if (voxlets > 1)
        parts.push_back(countNoun(static_cast<std::int64_t>(voxlets), "voxlet"));
    std::string text;
    // The first part gets no separator and the last gets " and ", so three parts read "x, y and z"
    // and two read "x and y".
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

} // namespace sonvela::format
