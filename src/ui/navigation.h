#pragma once
// The openers by which one screen opens another on the current tab's view stack. A screen that does
// not exist yet has no entry here.

#include "sdk/models/voxlet.h"

class wxKeyEvent;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Pushes the page of one voxlet; the voxlet may hold no more than its public id.
void openVoxlet(app::AppContext& context, sdk::models::Voxlet voxlet);
/// Pushes the member's bookmarks, a feed titled "Bookmarks"; a guest's feed says how to sign in.
void openBookmarks(app::AppContext& context);

/// Pushes the transcript page of the voxlet.
void openTranscript(app::AppContext& context, const sdk::models::Voxlet& voxlet);
/// Ctrl+T alone opens the voxlet's transcript: true when the key was that and was handled.
bool handleTranscriptKey(app::AppContext& context, const wxKeyEvent& event,
                         const sdk::models::Voxlet& voxlet);

} // namespace sonvela::ui
