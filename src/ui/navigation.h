#pragma once
// The openers by which one screen opens another on the current tab's view stack. A screen that does
// not exist yet has no entry here.

#include "core/cancel_token.h"
#include "games/venue_table.h"
#include "sdk/models/voxlet.h"

#include <functional>
#include <string>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Pushes the page of one voxlet; the voxlet may hold no more than its public id.
void openVoxlet(app::AppContext& context, sdk::models::Voxlet voxlet);
/// Pushes the member's bookmarks, a feed titled "Bookmarks"; a guest's feed says how to sign in.
void openBookmarks(app::AppContext& context);
/// Starts a game at a hangout's or a conversation's table (ui/games/game_start_dialogs.h).
void startVenueGame(wxWindow* parent, app::AppContext& app, const games::VenueTable::Place& place,
                    bool askWhenToPlay, sonvela::CancelToken cancel,
                    std::function<void(const std::string& tableId, const std::string& gameName)> started);

} // namespace sonvela::ui
