/*
 * Lists the interface sounds with their states and lets the member switch them, hear them and set
 * their common volume. The page keeps no copy of a state or of the volume: a change goes straight
 * to app::AppSounds, and the list source and the switch button read it back from there. Space, the
 * button and the context menu all end in toggleSound; Enter, Play, the menu and the volume timer
 * all end in preview. A row is an index into app::appSoundRows() throughout.
 */
#include "ui/settings/sounds_page.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "context/app_context.h"
#include "context/app_sounds.h"
#include "kit/context_helpers.h"
#include "kit/list_source.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "ui/settings/settings_dialog.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>

namespace sonvela::ui {

namespace {

using app::AppSound;

/// The three interface sounds; the states are read from the preferences on every refresh.
class AppSoundSource final : public kit::ListSource {
public:
    std::size_t count() const override { return app::appSoundRows().size(); }
    // The name identifies the row, so the key stays the same when the state beside the label
    // changes.
    std::string key(std::size_t row) const override { return app::appSoundRows()[row].name; }
    wxString text(std::size_t row) const override { return cellText(row, 0) + ", " + cellText(row, 1); }
    // Column 0 is the label; any other column gives the state, asked for at the moment of the
    // call, so a refresh after setEnabled is enough to show it.
    wxString cellText(std::size_t row, std::size_t column) const override {
        const auto& sound = app::appSoundRows()[row];
        if (column == 0)
            return kit::fromUtf8(sound.label);
        return app::AppSounds::isEnabled(sound.sound) ? "on" : "off";
    }
};

class SoundsPage final : public kit::ViewPanel {
public:
    SoundsPage(wxWindow* parent, app::AppContext& context) : kit::ViewPanel(parent), m_context(context) {}

protected:
    void initUi() override {
        m_list = addList({.caption = "&Sounds",
                          .source = &m_source,
                          .columns = {{"Sound", 240}, {"State", 120}},
                          .proportion = 0});
        m_list->window()->SetName("sounds");
        m_list->window()->SetMinSize(wxSize(-1, FromDIP(110)));
        // Under the list it explains and tied to it: a screen reader reads what labels a list as the
        // focus enters it, never its description.
        auto* about =
            addHint({.text = "Space turns a sound on or off, Enter plays it.", .control = m_list->window()});
        about->SetName("about");
        a11y::setLabelRelation(m_list->window(), about);
        m_list->onActivate = [this](std::size_t row) { preview(row); };
        m_list->onSelect = [this](std::size_t) { showToggle(); };
        // Only a bare Space with a row selected is taken; for any other key the handler returns
        // false and does nothing.
        m_list->onKey = [this](wxKeyEvent& event) {
            const auto row = m_list->selection();
            if (!row || event.GetKeyCode() != WXK_SPACE || event.HasAnyModifiers())
                return false;
            toggleSound(*row);
            return true;
        };
        m_list->onContextMenu = [this](std::optional<std::size_t> row) {
            if (row)
                showMenu(*row);
        };
        // This may call onSelect while m_toggle is still null; showToggle returns early then, and
        // is called again once the button exists.
        m_list->select(0);
        m_toggle = addButton({.label = "&Turn on or off",
                              .onClick =
                                  [this] {
                                      if (const auto row = m_list->selection())
                                          toggleSound(*row);
                                  },
                              .section = "sound_buttons"});
        m_toggle->SetName("toggle");
        showToggle();
        addButton({.label = "&Play", .onClick = [this] { playSelected(); }, .section = "sound_buttons"})
            ->SetName("play");
        // The volume is stored as a fraction and shown in percent, so 0.35 opens at 35. Rounding
        // keeps a float that falls just short of a whole number from showing one step too low.
        m_volume = addSlider({.caption = "&Volume",
                              .value = static_cast<int>(std::lround(app::AppSounds::volume() * 100.0f)),
                              .minimum = 0,
                              .maximum = 100,
                              .onChange = [this](int value) { volumeChanged(value); },
                              .valueText = kit::percentText});
        m_volume->SetName("volume");
        // volumeChanged uses this timer without a null check, so it has to exist by the time the
        // slider can be moved. With no row selected the first sound is the one played.
        m_previewTimer = makePageTimer(*this, [this] {
            const auto row = m_list->selection();
            preview(row.value_or(0));
        });
    }

private:
    void toggleSound(std::size_t row) {
        const auto& sound = app::appSoundRows()[row];
        const bool wasOn = app::AppSounds::isEnabled(sound.sound);
        // Stored before the refresh and showToggle below, since both read the state back from
        // AppSounds; called earlier they would show the old one.
        app::AppSounds::setEnabled(sound.sound, !wasOn);
        // The list's row and the switch show the new state, which a screen reader says of them.
        kit::sayOwnChange(m_context, this, std::string(sound.label) + (wasOn ? " off" : " on"), a11y::kQueue);
        m_list->refresh(true);
        showToggle();
    }

    /// The switch says what it does to the selected sound, and so the sound's state.
    void showToggle() {
        // Either there is no button yet, while initUi runs, or no sound for it to name; the label
        // is then left as it is.
        const auto row = m_list->selection();
        if (!m_toggle || !row)
            return;
        const auto& sound = app::appSoundRows()[*row];
        const bool on = app::AppSounds::isEnabled(sound.sound);
        // Names the action, not the state: a sound that is on gets "Turn off" and its label.
        // Escaping keeps an ampersand in the label from becoming a second access key.
        m_toggle->SetLabel(wxString(on ? "&Turn off " : "&Turn on ") +
                           wxControl::EscapeMnemonics(kit::fromUtf8(sound.label)));
        // The new label can be longer or shorter than the old one, so the button's space is worked
        // out again.
        Layout();
    }

    void playSelected() {
        if (const auto row = m_list->selection())
            preview(*row);
    }

    // Does nothing without a sound player or for a row past the end. Whether the sound is on is
    // not looked at here, so one that is off is passed on too.
    void preview(std::size_t row) {
        if (m_context.sounds && row < app::appSoundRows().size())
            m_context.sounds->preview(app::appSoundRows()[row].sound);
    }

    // The inverse of the sum in initUi: 35 on the slider is stored as 0.35.
    void volumeChanged(int value) {
        app::AppSounds::setVolume(static_cast<float>(value) / 100.0f);
        // Dragging stores every step but plays one preview once the movement stops.
        m_previewTimer->start(std::chrono::milliseconds(250), true);
    }

    // The first item's wording follows the state as the menu opens. Both handlers keep the row by
    // value, so they act on the row the menu was opened for even if the selection moves.
    void showMenu(std::size_t row) {
        const bool on = app::AppSounds::isEnabled(app::appSoundRows()[row].sound);
        wxMenu menu;
        const int toggle = wxWindow::NewControlId();
        const int play = wxWindow::NewControlId();
        menu.Append(toggle, on ? "Turn &off\tSpace" : "Turn &on\tSpace");
        menu.Append(play, "&Play\tEnter");
        menu.Bind(
            wxEVT_MENU, [this, row](wxCommandEvent&) { toggleSound(row); }, toggle);
        menu.Bind(
            wxEVT_MENU, [this, row](wxCommandEvent&) { preview(row); }, play);
        // Returns only after the menu has closed, so the local menu and its handlers last as long
        // as they are needed.
        m_list->window()->PopupMenu(&menu);
    }

    app::AppContext& m_context;
    AppSoundSource m_source;
    kit::VirtualList* m_list = nullptr;
    // Null until initUi adds the button, which showToggle relies on.
    wxButton* m_toggle = nullptr;
    wxSlider* m_volume = nullptr;
    std::unique_ptr<ViewTimer> m_previewTimer;
};

} // namespace

// The parent window owns the page and deletes it with its other children; the caller must not.
kit::ViewPanel* makeSoundsPage(wxWindow* parent, app::AppContext& context) {
    return new SoundsPage(parent, context);
}

} // namespace sonvela::ui
