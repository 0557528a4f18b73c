/*
 * Builds the line a comment row is read as: an optional reply prefix, the author, the text or
 * audio length, the age, then the reactions. Audio lengths go through compactDuration, while
 * names, ages and reaction words come from shared text helpers. Nothing is stored between calls.
 */
#include "text/comment_text.h"

#include <cmath>

#include <fmt/format.h>

#include "text/voxlet_text.h"

namespace sonvela::format {

std::string compactDuration(double seconds) {
    // Clamping at 0 keeps a negative length from giving negative parts. 3725 splits into h 1, m 2,
    // r 5 and reads "1h 2m", as seconds are dropped once there is an hour.
    const std::int64_t s = std::max<std::int64_t>(roundCount(seconds), 0);
    const std::int64_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    if (h > 0)
        return fmt::format("{}h {}m", h, m);
    if (m > 0)
        return fmt::format("{}m {}s", m, r);
    return fmt::format("{}s", r);
}

std::string commentRowLabel(const sdk::models::Comment& comment, TimePoint now,
                            const std::vector<sdk::models::ReactionType>* reactionTypes) {
    std::string row;
    if (comment.replied_to)
        row = "Reply to " + displayNameOf(comment.replied_to->author) + ". ";
    row += displayNameOf(comment.author);

    std::string time;
    if (const auto created = parseTimestamp(comment.created_at))
        time = relativeTimeText(*created, now);
    if (comment.content.type == "audio") {
        const std::string length =
            comment.content.duration_seconds
                ? compactDuration(static_cast<double>(*comment.content.duration_seconds))
                : std::string("unknown duration");
        row += ": Audio comment (" + length + "), " + time;
    } else {
        row += ": " + trim(comment.content.text.value_or("")) + ", " + time;
    }

    const std::int64_t total = totalReactions(comment.reaction_counts);
    if (total > 0) {
        row += ", " + countNoun(total, "reaction");
        // The count is spoken even when the types are null; the breakdown needs them to be known.
        if (reactionTypes) {
            const std::string summary = reactionSummary(comment.reaction_counts, *reactionTypes);
            if (!summary.empty())
                row += ", " + summary;
        }
    } else {
        row += ", 0 reactions";
    }
    return row;
}

} // namespace sonvela::format
