#pragma once
// Search result pages.

#include "sdk/envelope.h"
#include "sdk/models/bubble.h"
#include "sdk/models/profile.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

// Pages in the shared page shapes.
using SearchPagination = sdk::SearchPagination;
using SearchVoxlets = sdk::SearchPage<Voxlet>;
using SearchProfiles = sdk::SearchPage<Profile>;
using SearchBubbles = sdk::SearchPage<Bubble>;

// Responses: the envelope {"data", "success"} around their payload.
using SearchVoxletsResponse = sdk::Envelope<SearchVoxlets>;
using SearchProfilesResponse = sdk::Envelope<SearchProfiles>;
using SearchBubblesResponse = sdk::Envelope<SearchBubbles>;

} // namespace sonvela::sdk::models
