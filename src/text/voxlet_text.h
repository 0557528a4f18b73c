#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/profile.h"
#include "sdk/models/reaction_type.h"
#include "sdk/models/voxlet.h"
#include "text/time_text.h"

namespace sonvela::format {

/// Reaction type name to count, as the service sends "reaction_counts".
using ReactionCounts = std::map<std::string, double>;

/// What a voxlet list knows about one row besides the voxlet.
struct VoxletRowContext {
    TimePoint now{};
    const std::vector<sdk::models::ReactionType>* reactionTypes = nullptr;
    int state = 0; ///< 0 not current, 1 loading, 2 playing, 3 paused
    bool pinned = false;
};

/// Drops U+FFFC and U+FFFD everywhere and blanks, tabs, CR and LF at both ends.
std::string trim(std::string s);
/// Trimmed full name when it has one, else trimmed username.
std::string displayNameOf(const sdk::models::Profile& profile);
/// The spoken line of a voxlet row.
std::string voxletRowLabel(const sdk::models::Voxlet& voxlet, const VoxletRowContext& context);
/// "3 👍, 1 ❤️" over the offered types; empty when nothing is counted.
std::string reactionSummary(const ReactionCounts& counts,
                            const std::vector<sdk::models::ReactionType>& types);
/// Sum of the rounded counts.
std::int64_t totalReactions(const ReactionCounts& counts);
/// "👍 like, 3, selected".
std::string reactionLabel(const sdk::models::ReactionType& type, std::optional<std::int64_t> count,
                          bool selected);
/// What a reaction toggle did, spoken: "Reaction removed" when `action` is "removed", else "Reacted
/// with " and the reaction set (the answer's, else the one asked for), so the member hears which.
std::string reactionOutcomeText(const std::string& action, const std::optional<std::string>& reactionType,
                                const std::string& asked);
/// Moves the member's own reaction on a held voxlet to newName (none removes it).
void applyMyReaction(sdk::models::Voxlet& voxlet, const std::optional<std::string>& newName);

} // namespace sonvela::format
