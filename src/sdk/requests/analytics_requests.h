#pragma once
// Request builders for listening reports.

#include "sdk/request.h"

namespace sonvela::sdk {
namespace models {
struct TrackListenRequest;
}

/// POST "/analytics/listen" with the report.
Request trackListenRequest(const models::TrackListenRequest& body);

} // namespace sonvela::sdk
