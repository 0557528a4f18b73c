#pragma once
// The response that carries a page of notifications.

#include "sdk/envelope.h"
#include "sdk/models/notification.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

// Responses: the envelope {"data", "success"} around their payload.
using NotificationListResponse = sdk::Envelope<NotificationList>;

} // namespace sonvela::sdk::models
