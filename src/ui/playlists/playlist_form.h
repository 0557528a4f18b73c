#pragma once
// The playlist form: a new playlist, or the name, description and visibility of one.

#include "sdk/models/playlist.h"

#include <functional>

class wxWindow;
namespace kit {
class FormDialog;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Runs the form modally over `parent`; `playlist` null makes a new one. `saved` gets the service's
/// copy before the dialog closes.
void editPlaylist(wxWindow* parent, app::AppContext& context, const sdk::models::Playlist* playlist,
                  std::function<void(const sdk::models::Playlist&)> saved);

/// A look at the form's dialog before it runs modally, for GUI tests; empty in the program.
using PlaylistFormHook = std::function<void(kit::FormDialog&)>;
PlaylistFormHook& playlistFormHook();

} // namespace sonvela::ui
