/*
 * Builds the player strip and keeps it in step with the playback controller. Data flows one way
 * through refresh(), which reads the player's status and writes the controls, while clicks, slider
 * moves and keys go to the controller. Which control has the focus decides much: refresh() leaves
 * a focused slider where it is, so the key handlers and tellPosition() move it themselves. The bar
 * starts hidden, and refresh() shows it once there is a current voxlet.
 */
#include "playback/ui/player_bar.h"

#include "a11y/announcer.h"
#include "audio/content_player.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/text_helpers.h"
#include "playback/playback_controller.h"
#include "playback/position_keys.h"
#include "text/voxlet_text.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace sonvela::ui {

using audio::ContentPlayer;
using playback::PositionKey;

namespace {

// Climbs from the focused window through its parents, so the bar itself and anything nested in it
// count. With no focused window the loop doesn't run and the answer is false.
bool focusInside(const wxWindow* bar) {
    for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == bar)
            return true;
    return false;
}

// Maps a key code to a slider key and a digit. The digit is 0 and unused except with
// PositionKey::Digit: '7' gives Digit and 7, the left arrow gives Back and 0. An empty result
// means that the key isn't the slider's and should be passed on.
std::optional<std::pair<PositionKey, int>> positionKeyOf(int code) {
    switch (code) {
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        return std::pair{PositionKey::Home, 0};
    case WXK_END:
    case WXK_NUMPAD_END:
        return std::pair{PositionKey::End, 0};
    case WXK_LEFT:
    // Up goes back and Down goes forward here, the reverse of what these keys do on the volume
    // slider.
    case WXK_UP:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP:
        return std::pair{PositionKey::Back, 0};
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN:
        return std::pair{PositionKey::Forward, 0};
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        return std::pair{PositionKey::PageBack, 0};
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        return std::pair{PositionKey::PageForward, 0};
    default:
        break;
    }
    if (code >= '0' && code <= '9')
        return std::pair{PositionKey::Digit, code - '0'};
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
        return std::pair{PositionKey::Digit, code - WXK_NUMPAD0};
    return std::nullopt;
}

} // namespace

PlayerBar::PlayerBar(wxWindow* parent, playback::PlaybackController& controller, a11y::Announcer& announcer)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      m_controller(controller), m_announcer(announcer) {
    // The controls are created in the order in which Tab visits them: button, position, volume.
    m_playButton = new wxButton(this, wxID_ANY, "Play", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    // The title and the time caption nothing: the slider is named Position and describes the time.
    m_titleText = kit::newPlainText(this, "", wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_titleText->SetFont(m_titleText->GetFont().Bold());
    // A small minimum lets the title shrink in a narrow window, where it ends in an ellipsis and
    // leaves the time its room.
    m_titleText->SetMinSize(FromDIP(wxSize(80, -1)));
    m_timeText = kit::newPlainText(this, "");
    // The range 0 to 1 only holds the place until refresh() sets it from the duration.
    m_positionSlider = new wxSlider(this, wxID_ANY, 0, 0, 1, wxDefaultPosition, wxDefaultSize,
                                    wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    // Line and page size equal the 5 and 30 seconds that positionKeyTarget() steps by, so both
    // ways of moving the slider agree.
    m_positionSlider->SetLineSize(5);
    m_positionSlider->SetPageSize(30);
    // The text is made from the player's status each time it is asked for, so it can be more
    // recent than the slider's value.
    kit::setAccessibleValue(m_positionSlider, "Position", [this] {
        const auto s = m_controller.contentPlayer().status();
        return wxString::FromUTF8(playback::positionText(s.position, s.duration));
    });
    auto* volumeLabel =
        new wxStaticText(this, wxID_ANY, "Volume", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    // The slider counts whole percent while the player's volume is a fraction: 0.75 is shown as
    // 75, and 75 is sent back as 0.75.
    m_volumeSlider =
        new wxSlider(this, wxID_ANY, int(std::lround(m_controller.contentPlayer().volume() * 100)), 0, 100,
                     wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    kit::nameAfterCaption(m_volumeSlider, volumeLabel);
    kit::setValueText(m_volumeSlider,
                      [slider = m_volumeSlider] { return kit::percentText(slider->GetValue()); });
    m_volumeSlider->SetMinSize(FromDIP(wxSize(120, -1)));

    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"), 0,
        wxEXPAND | wxBOTTOM, FromDIP(4));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_playButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    // Proportion 1 gives the title all the width that the button and the time leave over.
    top->Add(m_titleText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    top->Add(m_timeText, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_positionSlider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    bottom->Add(volumeLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    bottom->Add(m_volumeSlider, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(bottom, 0, wxEXPAND | wxALL, FromDIP(4));
    SetSizer(rows);

    m_playButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { togglePause(); });
    m_positionSlider->Bind(wxEVT_SLIDER,
                           [this](wxCommandEvent&) { m_controller.seek(m_positionSlider->GetValue()); });
    // The key handlers see a key before the slider does. A key they don't skip never reaches the
    // slider's own handling, so it isn't applied twice.
    m_positionSlider->Bind(wxEVT_KEY_DOWN, &PlayerBar::onPositionKey, this);
    m_volumeSlider->Bind(wxEVT_KEY_DOWN, &PlayerBar::onVolumeKey, this);
    m_volumeSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        m_controller.setVolume(float(m_volumeSlider->GetValue()) / 100.0f);
    });

    m_changedConnection = m_controller.changed.connect([this] { refresh(); });
    // Hidden first, so that refresh() finds a change to make if a voxlet is already current. No
    // visibility callback can be set yet, so none is called here.
    Hide();
    refresh();
}

PlayerBar::~PlayerBar() {
    // The connected function holds a bare this, so it must be cut off before the members it uses
    // are destroyed.
    m_changedConnection.disconnect();
    onVisibilityChanged = nullptr;
}

// GTK's horizontal scale takes Up and Page Up as steps back, so Up made the player quieter; on a
// volume Up and Page Up raise it, Down and Page Down lower it.
void PlayerBar::onVolumeKey(wxKeyEvent& event) {
    int step = 0;
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        step = m_volumeSlider->GetLineSize();
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        step = -m_volumeSlider->GetLineSize();
        break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        step = m_volumeSlider->GetPageSize();
        break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        step = -m_volumeSlider->GetPageSize();
        break;
    default:
        break;
    }
    // Keys without a step, and keys with a modifier, go on to the slider and its parents.
    if (step == 0 || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    // A step that overshoots lands on the end of the range: 95 with a step of 10 becomes 100. At
    // the end already, the key is consumed without any change.
    const int value =
        std::clamp(m_volumeSlider->GetValue() + step, m_volumeSlider->GetMin(), m_volumeSlider->GetMax());
    if (value == m_volumeSlider->GetValue())
        return;
    // SetValue sends no slider event, so the controller has to be told separately.
    m_volumeSlider->SetValue(value);
    m_controller.setVolume(float(value) / 100.0f);
}

// The button's new label tells a running reader what happened while the button has the focus; the
// slider's Space, or a click that left the focus elsewhere, is said.
void PlayerBar::togglePause() {
    kit::changeAndSay(
        m_announcer, [this] { return playback::pauseOrResume(m_controller); }, a11y::kInterrupt);
}

// Three outcomes: keys with a modifier and unknown keys are skipped, so shortcuts keep working;
// Space toggles play; the other slider keys seek and are consumed.
void PlayerBar::onPositionKey(wxKeyEvent& event) {
    if (event.HasAnyModifiers() || event.ShiftDown()) {
        event.Skip();
        return;
    }
    if (event.GetKeyCode() == WXK_SPACE) {
        togglePause();
        return;
    }
    const auto key = positionKeyOf(event.GetKeyCode());
    if (!key) {
        event.Skip();
        return;
    }
    const auto s = m_controller.contentPlayer().status();
    const auto target = playback::positionKeyTarget(key->first, key->second, s.position, s.duration);
    if (!target)
        return; // consumed: the key belongs to the slider even when it does nothing here
    m_controller.seek(*target);
    // refresh() doesn't move the slider while it has the focus, so without this call it would stay
    // at the old place after the seek.
    moveSliderTo(*target);
}

void PlayerBar::tellPosition() {
    if (IsShown() && wxWindow::FindFocus() == m_positionSlider)
        moveSliderTo(m_controller.contentPlayer().status().position);
}

void PlayerBar::moveSliderTo(double seconds) {
    // Part seconds are cut off, as in refresh(): 42.9 becomes 42. A target beyond the current
    // range stops at its end.
    const int value = std::clamp(int(seconds), 0, m_positionSlider->GetMax());
    // Setting the value it already has is no change to report, so the screen reader is notified
    // directly, as when a seek lands within the same second.
    if (value == m_positionSlider->GetValue())
        kit::notifyValueChanged(m_positionSlider);
    else
        m_positionSlider->SetValue(value);
}

void PlayerBar::refresh() {
    const bool visible = m_controller.currentVoxlet().has_value();
    if (visible != IsShown()) {
        // Asked before Show(), because hiding the bar can take the focus out of it.
        const bool focusLost = !visible && focusInside(this);
        Show(visible);
        if (onVisibilityChanged)
            onVisibilityChanged(focusLost);
    }
    if (!visible)
        return;
    const auto& player = m_controller.contentPlayer();
    const auto s = player.status();
    const wxWindow* focus = wxWindow::FindFocus();

    const wxString play = s.state == ContentPlayer::Playing ? "Pause" : "Play";
    // Each text is written only when it differs, since this runs several times a second and most
    // calls bring nothing new.
    if (m_playButton->GetLabel() != play)
        m_playButton->SetLabel(play);

    const auto& v = *m_controller.currentVoxlet();
    std::string title = format::displayNameOf(v.author) + ": " + format::trim(v.title);
    if (s.state == ContentPlayer::Loading)
        title += ", loading";
    const wxString titleText = wxString::FromUTF8(title);
    // GetLabelText() is the counterpart of SetLabelText(): it returns the title without the
    // escaping of ampersands. GetLabel() would differ for such a title on every call.
    if (m_titleText->GetLabelText() != titleText) {
        m_titleText->SetLabelText(titleText); // an ampersand in a title is shown, not a mnemonic
        m_titleText->SetToolTip(titleText);
    }
    const wxString time = wxString::FromUTF8(playback::positionText(s.position, s.duration));
    if (m_timeText->GetLabel() != time) {
        m_timeText->SetLabel(time);
        // The slider describes the place it shows, also when only the length became known; while it
        // has the focus only a new length is news: a screen reader would read every second of play
        // (and, just after Tab, the time it has read already). The member's own keys tell it there.
        const bool lengthKnown = s.duration != m_shownDuration;
        if (focus != m_positionSlider || lengthKnown)
            kit::notifyValueChanged(m_positionSlider);
        m_shownDuration = s.duration;
        // The time may have become wider or narrower, which changes the room left for the title.
        Layout();
    }
    const int volume = int(std::lround(player.volume() * 100));
    // While the member is on the volume slider its own value stands, so a refresh can't pull it
    // away in the middle of a change.
    if (focus != m_volumeSlider && m_volumeSlider->GetValue() != volume)
        m_volumeSlider->SetValue(volume);
    // Rounded up so that the last part second has a place: 190.4 s gives a maximum of 191. The
    // lower limit of 1 keeps the range from being empty while the duration is unknown.
    const int max = std::max(1, int(std::ceil(s.duration)));
    // The range is set before the value, which could otherwise lie beyond the old maximum.
    if (m_positionSlider->GetMax() != max)
        m_positionSlider->SetRange(0, max);
    const int value = std::clamp(int(s.position), 0, max);
    if (focus != m_positionSlider && m_positionSlider->GetValue() != value)
        m_positionSlider->SetValue(value);
}

} // namespace sonvela::ui
