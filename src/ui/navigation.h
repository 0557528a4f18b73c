#pragma once
// The openers by which one screen opens another on the current tab's view stack. A screen that does
// not exist yet has no entry here.

#include "core/cancel_token.h"
#include "games/venue_table.h"
#include "sdk/models/voxlet.h"
#include "sdk/requests/follow_requests.h"

#include <cstdint>
#include <string>

class wxWindow;
class wxString;

class wxKeyEvent;

#include <functional>
#include <optional>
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
/// Pushes a standalone game table on the current view stack; nothing for an empty id or no stack
/// (ui/games/game_table_view.h).
void openGameTable(app::AppContext& app, const std::string& tableId, const wxString& title);

/// Pushes the transcript page of the voxlet.
void openTranscript(app::AppContext& context, const sdk::models::Voxlet& voxlet);
/// Ctrl+T alone opens the voxlet's transcript: true when the key was that and was handled.
bool handleTranscriptKey(app::AppContext& context, const wxKeyEvent& event,
                         const sdk::models::Voxlet& voxlet);
using sdk::FollowListKind;
/// Pushes a member's profile page; nothing for an empty id. The own id opens the own page.
void openProfile(app::AppContext& context, const std::string& profileId);
/// Shows a member's read-only profile card in a modal dialog titled `title`; returns once closed.
void showProfileCard(wxWindow* parent, app::AppContext& context, const std::string& profileId,
                     const std::string& title);
/// Shows a conversation: brings its page back when it is already on top of the current stack, else
/// pushes a new page titled `title` until the conversation's detail names it.
void openConversation(app::AppContext& context, std::int64_t conversationId, const wxString& title);
/// Pushes the information page of a conversation: its people, and for a group its actions.
void openConversationInfo(app::AppContext& context, std::int64_t conversationId);
/// Pushes the page of the people who asked to follow the signed-in member.
void openFollowRequests(app::AppContext& context);
/// Pushes a profile's followers or the people it follows.
void openFollowList(app::AppContext& context, const std::string& profileId, FollowListKind kind);
/// Pushes the search page, or gives the focus to the query of the search page already on top.
void openSearch(app::AppContext& context);

/// Pushes "Bubbles" for a signed-in member, else "Browse bubbles".
void openBubbles(app::AppContext& context);
/// Pushes one bubble's page; nothing for an empty id.
void openBubble(app::AppContext& context, const std::string& publicId);
/// Pushes a bubble's members page on a filter (1: the join requests); nothing for an empty id.
void openBubbleMembers(app::AppContext& context, const std::string& publicId, std::optional<int> show);
/// Pushes a member's playlists ("Your playlists" for the signed-in member); nothing for an empty id.
void openPlaylists(app::AppContext& context, const std::string& profileId);

} // namespace sonvela::ui
