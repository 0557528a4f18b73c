#pragma once

#include <string>
#include <vector>

#include "sdk/models/comment.h"
#include "sdk/models/reaction_type.h"
#include "text/time_text.h"

namespace sonvela::format {

/// The spoken line of one comment row; reactionTypes may be null when none are known.
std::string commentRowLabel(const sdk::models::Comment& comment, TimePoint now,
                            const std::vector<sdk::models::ReactionType>* reactionTypes);
/// "1h 5m", "3m 12s" or "45s".
std::string compactDuration(double seconds);

} // namespace sonvela::format
