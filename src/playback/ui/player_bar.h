#pragma once
// The strip under the main window's notebook that shows and steers the playing voxlet. Shown only
// while the controller has a current voxlet.

#include "core/signal.h"

#include <wx/panel.h>

#include <functional>

class wxButton;
class wxSlider;
class wxStaticText;
class wxKeyEvent;

namespace sonvela::playback {
class PlaybackController;
}

namespace sonvela::ui {

/// Play/Pause, title, time, a spoken position slider with its keys, and volume.
class PlayerBar : public wxPanel {
public:
    PlayerBar(wxWindow* parent, playback::PlaybackController& controller);
    ~PlayerBar() override;

    /// Brings every control up to date; the main window calls it on its 250 ms timer.
    void refresh();
    wxButton* playButton() const { return m_playButton; }
    /// Called when the bar shows or hides; true when it hid with the focus inside it.
    std::function<void(bool)> onVisibilityChanged;

private:
    void onPositionKey(wxKeyEvent& event);
    void onVolumeKey(wxKeyEvent& event);

    playback::PlaybackController& m_controller;
    wxButton* m_playButton = nullptr;
    wxStaticText* m_titleText = nullptr;
    wxStaticText* m_timeText = nullptr;
    wxSlider* m_positionSlider = nullptr;
    double m_shownDuration = 0; ///< the length the time text last showed
    wxSlider* m_volumeSlider = nullptr;
    Connection m_changedConnection;
};

} // namespace sonvela::ui
