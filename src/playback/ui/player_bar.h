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

namespace sonvela::a11y {
class Announcer;
}
namespace sonvela::playback {
class PlaybackController;
}

namespace sonvela::ui {

/// Play/Pause, title, time, a spoken position slider with its keys, and volume. Its Play/Pause
/// button and the slider's Space say "Paused" or "Playing" where the focused control does not show
/// it to a running screen reader.
class PlayerBar : public wxPanel {
public:
    PlayerBar(wxWindow* parent, playback::PlaybackController& controller, a11y::Announcer& announcer);
    ~PlayerBar() override;

    /// Brings every control up to date; the main window calls it on its 250 ms timer.
    void refresh();
    wxButton* playButton() const { return m_playButton; }
    wxSlider* positionSlider() const { return m_positionSlider; }
    /// While the position slider has the focus, moves it to the player's position and has it tell a
    /// screen reader the new time: a skip by command, which the slider's own keys never see.
    void tellPosition();
    /// Called when the bar shows or hides; true when it hid with the focus inside it.
    std::function<void(bool)> onVisibilityChanged;

private:
    void togglePause();
    void onPositionKey(wxKeyEvent& event);
    /// Puts the slider on `seconds` and makes sure a screen reader hears of it.
    void moveSliderTo(double seconds);
    void onVolumeKey(wxKeyEvent& event);

    playback::PlaybackController& m_controller;
    a11y::Announcer& m_announcer;
    wxButton* m_playButton = nullptr;
    wxStaticText* m_titleText = nullptr;
    wxStaticText* m_timeText = nullptr;
    wxSlider* m_positionSlider = nullptr;
    double m_shownDuration = 0; ///< the length the time text last showed
    wxSlider* m_volumeSlider = nullptr;
    Connection m_changedConnection;
};

} // namespace sonvela::ui
