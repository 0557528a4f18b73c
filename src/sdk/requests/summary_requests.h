#pragma once
// Request builders for the member's counters and the games list, shared by every screen that needs them.

#include "sdk/request.h"

namespace sonvela::sdk {

/// GET "/summary": the member's unread counts and the live hangout count.
Request summaryRequest();

/// GET "/games" with the "renderer" version the client can draw.
Request gamesRequest(int renderer);

} // namespace sonvela::sdk
