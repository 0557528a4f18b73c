#pragma once
// The response to a new group photo or description.

#include "sdk/envelope.h"
#include "sdk/models/conversation.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

// Responses: the envelope {"data", "success"} around their payload.
using GroupPhotoResponse = sdk::Envelope<GroupPhoto>;

} // namespace sonvela::sdk::models
