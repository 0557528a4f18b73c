#pragma once
// The "Audio" page of the settings dialog: the microphone of voxlets, voice messages and audio
// comments with a spoken level check, the output they play through, and the player's skip length.

class wxWindow;

namespace kit {
class ViewPanel;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Makes the page on the notebook.
kit::ViewPanel* makeAudioPage(wxWindow* parent, app::AppContext& context);

} // namespace sonvela::ui
