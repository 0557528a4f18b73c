#include "app/shortcuts_page.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "app/hotkey_changes.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/form_dialog.h"
#include "kit/list_source.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "text/shortcut_text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stattext.h>

namespace sonvela::app {

namespace {

struct ShortcutRow {
    wxString command;
    wxString shortcut;
    wxString menu;
};

class ShortcutSource final : public kit::ListSource {
public:
    std::vector<ShortcutRow> rows;

    std::size_t count() const override { return rows.size(); }
    std::string key(std::size_t row) const override { return std::to_string(row); }
    wxString text(std::size_t row) const override {
        const auto& r = rows[row];
        return r.command + ", " + r.shortcut + " (" + r.menu + ")";
    }
    wxString cellText(std::size_t row, std::size_t column) const override {
        const auto& r = rows[row];
        return column == 0 ? r.command : column == 1 ? r.shortcut : r.menu;
    }
};

/// The hotkeys service's rows as they stand: nothing is copied, so a refresh shows every change.
class HotkeySource final : public kit::ListSource {
public:
    explicit HotkeySource(const GlobalHotkeys& hotkeys) : m_hotkeys(hotkeys) {}
    std::size_t count() const override { return m_hotkeys.states().size(); }
    std::string key(std::size_t row) const override { return m_hotkeys.states()[row].configKey; }
    wxString text(std::size_t row) const override {
        return kit::fromUtf8(hotkeyRowText(m_hotkeys.states()[row]));
    }
    wxString cellText(std::size_t row, std::size_t column) const override {
        const auto& state = m_hotkeys.states()[row];
        if (column == 0)
            return kit::fromUtf8(state.label);
        return column == 1 ? displayText(state.binding) : kit::fromUtf8(hotkeyStateText(state));
    }

private:
    const GlobalHotkeys& m_hotkeys;
};

/// The key dialog's body: the modifiers and one key of the table.
class HotkeyBody final : public kit::ViewPanel {
public:
    HotkeyBody(wxWindow* parent, HotkeyBinding start) : kit::ViewPanel(parent), m_start(start) {}

    HotkeyBinding binding() const {
        HotkeyBinding b;
        b.modifiers = (m_ctrl->GetValue() ? kHotkeyCtrl : 0) | (m_alt->GetValue() ? kHotkeyAlt : 0) |
                      (m_shift->GetValue() ? kHotkeyShift : 0) | (m_win->GetValue() ? kHotkeyWin : 0);
        const int selection = m_key->GetSelection();
        const auto& keys = keyNames();
        b.keyCode = selection >= 0 && selection < static_cast<int>(keys.size())
                        ? keys[static_cast<std::size_t>(selection)].keyCode
                        : 0;
        return b;
    }

protected:
    void initUi() override {
        auto box = [this](const char* label, const char* name, std::int32_t bit) {
            auto* check = addCheckbox(
                {.label = label, .value = (m_start.modifiers & bit) != 0, .section = "modifiers"});
            check->SetName(name);
            return check;
        };
        m_ctrl = box("C&trl", "ctrl", kHotkeyCtrl);
        m_alt = box("&Alt", "alt", kHotkeyAlt);
        m_shift = box("S&hift", "shift", kHotkeyShift);
        m_win = box("&Windows key", "win", kHotkeyWin);
        std::vector<wxString> items;
        int selection = 0;
        for (const auto& k : keyNames()) {
            if (k.keyCode == m_start.keyCode)
                selection = static_cast<int>(items.size());
            items.push_back(kit::fromUtf8(k.label));
        }
        m_key = addChoice({.caption = "&Key", .items = std::move(items), .selection = selection});
        m_key->SetName("key");
    }

private:
    HotkeyBinding m_start;
    wxCheckBox* m_ctrl = nullptr;
    wxCheckBox* m_alt = nullptr;
    wxCheckBox* m_shift = nullptr;
    wxCheckBox* m_win = nullptr;
    wxChoice* m_key = nullptr;
};

class ShortcutsPage final : public kit::ViewPanel {
public:
    ShortcutsPage(wxWindow* parent, AppContext& context, wxMenuBar* menus)
        : kit::ViewPanel(parent), m_context(context), m_menus(menus) {}

protected:
    void initUi() override {
        if (GlobalHotkeys::supported() && m_context.hotkeys)
            addHotkeys();
        else
            addLabel({.text = "Global hotkeys aren't available on this system yet."})->SetName("no_hotkeys");
        if (m_menus)
            for (std::size_t i = 0; i < m_menus->GetMenuCount(); ++i)
                collectMenuShortcuts(*m_menus->GetMenu(i), wxStripMenuCodes(m_menus->GetMenuLabel(i)));
        // Keys of one place that no menu shows, so they are found here too.
        for (const auto& key : format::placeShortcuts())
            m_shortcuts.rows.push_back({kit::fromUtf8(std::string(key.command)),
                                        kit::fromUtf8(format::shortcutLabel(key.accelerator, 0)),
                                        kit::fromUtf8(std::string(key.place))});
        auto* shortcuts = addList({.caption = "&Menu shortcuts",
                                   .source = &m_shortcuts,
                                   .columns = {{"Command", 260}, {"Shortcut", 150}, {"Menu", 120}},
                                   .proportion = 1});
        shortcuts->window()->SetName("shortcuts");
        // It takes what the page has left, but never less than a few rows: squeezed to nothing inside
        // the page's scrolled holder, GTK cannot fit its scroll bar (a critical each time).
        shortcuts->window()->SetMinSize(wxSize(-1, FromDIP(150)));
        describeList(shortcuts,
                     "Menu commands and their keys. A list's own keys are on its context menu (the "
                     "Applications key or Shift+F10).")
            ->SetName("about");
        if (m_shortcuts.count() > 0)
            shortcuts->select(0);
    }

private:
    void addHotkeys() {
        m_hotkeySource = std::make_unique<HotkeySource>(*m_context.hotkeys);
        m_changes = std::make_unique<HotkeyChanges>(*m_context.hotkeys, *m_context.announcer);
        m_hotkeys = addList({.caption = "&Global hotkeys",
                             .source = m_hotkeySource.get(),
                             .columns = {{"Action", 220}, {"Key", 170}, {"State", 200}},
                             .proportion = 0});
        m_hotkeys->window()->SetName("hotkeys");
        m_hotkeys->window()->SetMinSize(wxSize(-1, FromDIP(150)));
        describeList(m_hotkeys,
                     "Global hotkeys work while another program is in front. Space turns one on or "
                     "off, Enter changes its key.")
            ->SetName("hotkeys_about");
        m_hotkeys->onActivate = [this](std::size_t row) { changeKey(row); };
        m_hotkeys->onSelect = [this](std::size_t) { showToggle(); };
        m_hotkeys->onKey = [this](wxKeyEvent& event) {
            const auto row = m_hotkeys->selection();
            if (!row || event.GetKeyCode() != WXK_SPACE || event.HasAnyModifiers())
                return false;
            toggleHotkey(*row);
            return true;
        };
        m_hotkeys->onContextMenu = [this](std::optional<std::size_t> row) {
            if (row)
                showMenu(*row);
        };
        m_hotkeys->select(0);
        auto onSelected = [this](void (ShortcutsPage::*action)(std::size_t)) {
            return [this, action] {
                if (const auto row = m_hotkeys->selection())
                    (this->*action)(*row);
            };
        };
        m_toggle = addButton({.label = "&Turn on or off",
                              .onClick = onSelected(&ShortcutsPage::toggleHotkey),
                              .section = "hotkey_buttons"});
        m_toggle->SetName("toggle");
        showToggle();
        addButton({.label = wxString::FromUTF8("Change &key\xE2\x80\xA6"),
                   .onClick = onSelected(&ShortcutsPage::changeKey),
                   .section = "hotkey_buttons"})
            ->SetName("change");
        addButton({.label = "&Default key",
                   .onClick = onSelected(&ShortcutsPage::restoreDefaultKey),
                   .section = "hotkey_buttons"})
            ->SetName("default");
    }

    /// The intro of a list stands under it and is tied to it: a screen reader reads what labels a list
    /// as the focus enters it, never its description.
    wxStaticText* describeList(kit::VirtualList* list, const wxString& text) {
        auto* hint = addHint({.text = text, .control = list->window()});
        a11y::setLabelRelation(list->window(), hint);
        return hint;
    }

    void collectMenuShortcuts(wxMenu& menu, const wxString& path) {
        for (auto* item : menu.GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            if (auto* sub = item->GetSubMenu()) {
                collectMenuShortcuts(*sub, path + ", " + wxStripMenuCodes(item->GetItemLabel()));
                continue;
            }
            const wxString label = item->GetItemLabel();
            const int tab = label.Find('\t');
            if (tab == wxNOT_FOUND || static_cast<std::size_t>(tab) + 1 >= label.length())
                continue;
            const auto shortcut =
                format::shortcutLabel(label.Mid(static_cast<std::size_t>(tab) + 1).utf8_string(), 0);
            m_shortcuts.rows.push_back(
                {wxStripMenuCodes(label.Left(static_cast<std::size_t>(tab))), kit::fromUtf8(shortcut), path});
        }
    }

    void toggleHotkey(std::size_t row) {
        // The row and the switch show the new state, which a screen reader says of them.
        m_changes->toggle(row, !kit::readerSaysOwnChange(*m_context.announcer, this));
        m_hotkeys->refresh(true);
        showToggle();
    }

    /// The switch says what it does to the selected hotkey, and so the hotkey's state.
    void showToggle() {
        const auto row = m_hotkeys ? m_hotkeys->selection() : std::nullopt;
        if (!m_toggle || !row || *row >= m_context.hotkeys->states().size())
            return;
        const auto& state = m_context.hotkeys->states()[*row];
        m_toggle->SetLabel(wxString(state.on ? "&Turn off " : "&Turn on ") +
                           wxControl::EscapeMnemonics(kit::fromUtf8(state.label)));
        Layout();
    }

    void changeKey(std::size_t row) {
        const auto entry = m_context.hotkeys->states().at(row);
        HotkeyBody* body = nullptr; // made once the dialog exists; lives as long as it
        kit::FormDialog dialog(this,
                               {.title = "Key for " + kit::fromUtf8(entry.label),
                                .affirmativeLabel = "&Save",
                                .cancelLabel = "Cancel",
                                .submit =
                                    [this, &body, action = entry.action](std::function<void(bool)> done) {
                                        done(m_changes->applyKey(action, body->binding()));
                                    },
                                .busyText = wxString::FromUTF8("Working\xE2\x80\xA6")});
        body = new HotkeyBody(&dialog, entry.binding);
        dialog.body = body;
        dialog.run();
        m_hotkeys->refresh(true);
    }

    void restoreDefaultKey(std::size_t row) {
        m_changes->restoreDefault(row);
        m_hotkeys->refresh(true);
    }

    void showMenu(std::size_t row) {
        const bool on = m_context.hotkeys->states().at(row).on;
        wxMenu menu;
        const int toggle = wxWindow::NewControlId(), change = wxWindow::NewControlId(),
                  reset = wxWindow::NewControlId();
        menu.Append(toggle, on ? "Turn &off\tSpace" : "Turn &on\tSpace");
        menu.Append(change, wxString::FromUTF8("&Change key\xE2\x80\xA6\tEnter"));
        menu.Append(reset, "&Default key");
        menu.Bind(
            wxEVT_MENU, [this, row](wxCommandEvent&) { toggleHotkey(row); }, toggle);
        menu.Bind(
            wxEVT_MENU, [this, row](wxCommandEvent&) { changeKey(row); }, change);
        menu.Bind(
            wxEVT_MENU, [this, row](wxCommandEvent&) { restoreDefaultKey(row); }, reset);
        m_hotkeys->window()->PopupMenu(&menu);
    }

    AppContext& m_context;
    wxMenuBar* m_menus;
    ShortcutSource m_shortcuts;
    std::unique_ptr<HotkeySource> m_hotkeySource;
    std::unique_ptr<HotkeyChanges> m_changes;
    kit::VirtualList* m_hotkeys = nullptr;
    wxButton* m_toggle = nullptr;
};

} // namespace

kit::ViewPanel* makeShortcutsPage(wxWindow* parent, AppContext& context, wxMenuBar* menus) {
    return new ShortcutsPage(parent, context, menus);
}

} // namespace sonvela::app
