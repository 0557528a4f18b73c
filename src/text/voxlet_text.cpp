/*
 * Builds the display and spoken text for voxlets and their reactions, and updates a held voxlet
 * when the member's own reaction changes. voxletRowLabel joins the pieces: names and titles pass
 * through trim, times and counts come from the time text functions, and addPart places the commas.
 * Reaction counts arrive as doubles and go through roundCount before they are summed or shown.
 */
#include "text/voxlet_text.h"

#include "text/length_limits.h"

#include <string_view>

#include <fmt/format.h>

namespace sonvela::format {
namespace {

void eraseAll(std::string& s, std::string_view what) {
    // The search resumes at the erased position, because the following text has moved there;
    // adjacent matches are therefore found too.
    for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos))
        s.erase(pos, what.size());
}

void addPart(std::string& row, const std::string& part) {
    // Skipping empty parts lets callers pass optional text without leaving a doubled comma in the
    // row.
    if (part.empty())
        return;
    if (!row.empty())
        row += ", ";
    row += part;
}

} // namespace

std::string trim(std::string s) {
    // These go before the blanks are trimmed, since one at either end would otherwise shield the
    // blanks beside it.
    eraseAll(s, "\xEF\xBF\xBC");
    eraseAll(s, "\xEF\xBF\xBD");
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string displayNameOf(const sdk::models::Profile& profile) {
    if (profile.full_name) {
        std::string name = trim(*profile.full_name);
        // A full name made only of blanks falls through to the username.
        if (!name.empty())
            return shownText(std::move(name), kShownNameLimit);
    }
    return shownText(trim(profile.username), kShownNameLimit);
}

std::int64_t totalReactions(const ReactionCounts& counts) {
    std::int64_t total = 0;
    for (const auto& [name, count] : counts) {
        // Saturate rather than wrap when the service sends absurd counts.
        const std::int64_t n = roundCount(count);
        // The room left is tested before adding, because signed overflow is undefined.
        if (n > 0 && total > INT64_MAX - n)
            total = INT64_MAX;
        else if (n < 0 && total < INT64_MIN - n)
            total = INT64_MIN;
        else
            total += n;
    }
    return total;
}

std::string reactionSummary(const ReactionCounts& counts,
                            const std::vector<sdk::models::ReactionType>& types) {
    std::string out;
    // The order follows the offered types, not the map. A counted type that is not offered is left
    // out here, though totalReactions still includes it.
    for (const auto& type : types) {
        const auto it = counts.find(type.name);
        if (it == counts.end())
            continue;
        const std::int64_t n = roundCount(it->second);
        if (n <= 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += fmt::format("{} {}", n, type.emoji ? *type.emoji : type.name);
    }
    return out;
}

std::string reactionLabel(const sdk::models::ReactionType& type, std::optional<std::int64_t> count,
                          bool selected) {
    std::string label = type.emoji ? *type.emoji + " " + type.name : type.name;
    if (count)
        label += fmt::format(", {}", *count);
    if (selected)
        label += ", selected";
    return label;
}

std::string reactionOutcomeText(const std::string& action, const std::optional<std::string>& reactionType,
                                const std::string& asked) {
    if (action == "removed")
        return "Reaction removed";
    const std::string name = trim(reactionType && !trim(*reactionType).empty() ? *reactionType : asked);
    return name.empty() ? std::string("Reacted") : "Reacted with " + name;
}

void applyMyReaction(sdk::models::Voxlet& voxlet, const std::optional<std::string>& newName) {
    if (!voxlet.reaction_counts)
        voxlet.reaction_counts.emplace();
    auto& counts = *voxlet.reaction_counts;
    // The old reaction is taken off before the new one is added, so choosing the same name again
    // leaves its count unchanged: 3 goes to 2 and back to 3.
    if (voxlet.my_reaction_type_name) {
        const auto it = counts.find(*voxlet.my_reaction_type_name);
        if (it != counts.end()) {
            it->second -= 1;
            // Removing the entry keeps a reaction nobody holds from staying in the map with a
            // count of 0.
            if (it->second <= 0)
                counts.erase(it);
        }
    }
    if (newName)
        counts[*newName] += 1;
    voxlet.my_reaction_type_name = newName;
}

std::string voxletRowLabel(const sdk::models::Voxlet& voxlet, const VoxletRowContext& context) {
    std::string head = displayNameOf(voxlet.author) + ": " + trim(voxlet.title);
    // The bubble wins when both are set. The pointer refers into voxlet, so no name is copied.
    const std::string* place = voxlet.bubble ? &voxlet.bubble->name
                               : voxlet.zone ? &voxlet.zone->name
                                             : nullptr;
    if (place && !place->empty())
        head += " in " + trim(*place);

    std::string row = head;
    if (voxlet.duration_seconds)
        addPart(row, durationText(static_cast<double>(*voxlet.duration_seconds)));
    if (const auto created = parseTimestamp(voxlet.created_at))
        addPart(row, relativeTimeText(*created, context.now));
    if (voxlet.is_explicit)
        addPart(row, "explicit");
    if (voxlet.is_ai)
        addPart(row, "has AI content");
    addPart(row, countNoun(voxlet.comment_count.value_or(0), "comment"));
    const std::int64_t total = voxlet.reaction_counts ? totalReactions(*voxlet.reaction_counts) : 0;
    addPart(row, countNoun(total, "reaction"));
    // A total above 0 also proves that reaction_counts has a value, which makes the dereference
    // valid.
    if (total > 0 && context.reactionTypes)
        addPart(row, reactionSummary(*voxlet.reaction_counts, *context.reactionTypes));
    if (context.pinned)
        addPart(row, "pinned");
    if (voxlet.listen_progress && voxlet.listen_progress->completed)
        addPart(row, "listened");
    if (context.state == 2)
        addPart(row, "playing");
    if (context.state == 3)
        addPart(row, "paused");
    return row;
}

} // namespace sonvela::format
