#pragma once
// Saving a voxlet's, a comment's or a message's audio to a file the member picks. The address comes
// from the caller's request; the download runs on a thread of its own and every outcome is spoken.

#include "core/cancel_token.h"
#include "sdk/request.h"

#include <string>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Runs the request (an AudioUrlSuccessResponse) under `token`, asks where to save with a name made
/// from `title`, then downloads in the background. Returns at once.
void saveAudio(wxWindow* parent, app::AppContext& context, CancelToken token, const std::string& title,
               sdk::Request audioUrlRequest);

} // namespace sonvela::ui
