#pragma once
// The items that end every voxlet menu: add to playlists, and by role pin, save the audio, edit,
// delete, remove from the bubble, report. Each item keeps copies of what its flow needs, so a flow
// goes on after the menu and the calling view have gone.

#include "core/cancel_token.h"
#include "sdk/models/voxlet.h"

#include <functional>
#include <string>

class wxMenu;
namespace kit {
class FormDialog;
}
class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

struct VoxletMenuOptions {
    /// The voxlet as the service returned it after an edit.
    std::function<void(const sdk::models::Voxlet&)> onEdited;
    /// The public id after a delete or a removal, while the caller's token is not cancelled.
    std::function<void(const std::string& publicId)> onRemoved;
    /// The member may remove other members' voxlets from this voxlet's bubble.
    bool bubbleModerator = false;
};

/// Appends a separator and the items for the member's role; nothing for a guest.
void appendMoreActions(wxMenu& menu, wxWindow* parent, app::AppContext& context,
                       const sdk::models::Voxlet& voxlet, CancelToken token, VoxletMenuOptions options);

/// Loads the member's playlists as seen from the voxlet and opens the check list over `parent`.
void addToPlaylist(wxWindow* parent, app::AppContext& context, const sdk::models::Voxlet& voxlet,
                   CancelToken token);

/// The modal edit form of an own voxlet; `onSaved` gets the service's copy after a save.
void editVoxlet(wxWindow* parent, app::AppContext& context, const sdk::models::Voxlet& voxlet,
                std::function<void(const sdk::models::Voxlet&)> onSaved);

/// A look at a modal dialog of these flows just before it runs, for GUI tests; empty in the program.
using EditDialogHook = std::function<void(kit::FormDialog& dialog)>;
EditDialogHook& editDialogHook();

} // namespace sonvela::ui
