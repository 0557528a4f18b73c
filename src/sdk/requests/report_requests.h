#pragma once
// Request builders for content reports.

#include "sdk/models/create_requests.h"
#include "sdk/request.h"

namespace sonvela::sdk {

/// GET "/reports/reasons": every reason the service offers, for all kinds of target.
Request reportReasonsRequest();
/// POST "/reports" with the report as its body.
Request reportRequest(const models::CreateReportRequest& body);

} // namespace sonvela::sdk
