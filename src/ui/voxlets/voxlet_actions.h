#pragma once
// The small actions every place that shows a voxlet offers: react, bookmark, copy its link. They hold
// no state; each sends at most one request, speaks the outcome and tells the caller of a success. A
// change the service confirmed always reaches the other screens (AppContext::voxletChanged); the
// speech and the caller's callback go through the caller's replies, so they end with the caller.

#include "sdk/models/reaction_type.h"
#include "sdk/models/voxlet.h"

#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>

class wxMenu;

namespace kit {
class Replies;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui::voxletActions {

/// Receives the member's reaction now in force (none when it was removed).
using ReactedCallback = std::function<void(const std::optional<std::string>&)>;
/// Receives the bookmark state that was asked for and confirmed.
using BookmarkCallback = std::function<void(bool)>;

/// Appends the "Rea&ct" submenu when the member is signed in and reaction types are known; else
/// nothing. The items' handlers are bound on `menu`, the menu the caller pops up.
void appendReactions(wxMenu& menu, app::AppContext& ctx, const sdk::models::Voxlet& voxlet,
                     kit::Replies& replies, ReactedCallback onReacted);
/// Appends one item per reaction type, bound on `eventTarget` (on `menu` when null); no sign-in check.
void appendReactions(wxMenu& menu, app::AppContext& ctx, const sdk::models::Voxlet& voxlet,
                     kit::Replies& replies, ReactedCallback onReacted, wxMenu* eventTarget);
/// What choosing a reaction item does: sends the name, speaks the outcome, calls onReacted on success.
void react(app::AppContext& ctx, const sdk::models::Voxlet& voxlet, const std::string& reactionName,
           kit::Replies& replies, ReactedCallback onReacted);
/// Adds the bookmark, or removes it when the voxlet is bookmarked; `done` runs on success only.
void toggleBookmark(app::AppContext& ctx, const sdk::models::Voxlet& voxlet, kit::Replies& replies,
                    BookmarkCallback done);
/// "Remove bookmark" or "Bookmark".
wxString bookmarkLabel(const sdk::models::Voxlet& voxlet);
/// Puts the share link on the clipboard and says so.
void copyLink(app::AppContext& ctx, const sdk::models::Voxlet& voxlet);
/// The share-link base, "/r/" and the public id as it is (links carry it unencoded).
std::string shareLink(const std::string& publicId);
/// The same over a given base.
std::string shareLink(const std::string& base, const std::string& publicId);

/// "👍 like, 3, selected": the item text of one reaction type for this voxlet, UTF-8.
std::string reactionItemText(const sdk::models::ReactionType& type, const sdk::models::Voxlet& voxlet);
/// A UTF-8 text as a menu label: every "&" doubled, so nothing in it becomes a mnemonic.
wxString menuLabel(const std::string& text);

} // namespace sonvela::ui::voxletActions
