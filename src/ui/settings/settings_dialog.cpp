#include "ui/settings/settings_dialog.h"

#include "context/app_context.h"
#include "kit/keys.h"
#include "kit/view_panel.h"
#include "sdk/requests/compose_requests.h"
#include "sdk/requests/profile_requests.h"
#include "ui/follow/block_actions.h"
#include "ui/hangouts/hangout_audio_page.h"
#include "ui/settings/account_page.h"
#include "ui/settings/announcements_page.h"
#include "ui/settings/audio_page.h"
#include "ui/settings/blocked_page.h"
#include "ui/settings/games_page.h"
#include "ui/settings/sounds_page.h"
#include "ui/settings/window_page.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

namespace sonvela::ui {

namespace {

constexpr std::array<const char*, kSettingsPageCount> kTabLabels{
    "Account",       "Blocked people", "Audio",  "Hangouts", "Games",
    "Announcements", "Sounds",         "Window", "Shortcuts"};

/// The page shown when the dialog last closed in this run; never stored.
int g_lastPage = 0;

/// A page whose area is not in this build yet says so, and keeps the page numbers in place.
class NotBuiltPage final : public kit::ViewPanel {
public:
    NotBuiltPage(wxWindow* parent, wxString tab) : kit::ViewPanel(parent), m_tab(std::move(tab)) {}

protected:
    void initUi() override { addLabel({.text = m_tab + " settings aren't available in this build yet."}); }

private:
    wxString m_tab;
};

/// The pages this area builds itself; the others come through the seams.
kit::ViewPanel* makeOwnPage(SettingsPage page, wxNotebook* notebook, app::AppContext& context,
                            const SettingsSeams& seams) {
    switch (page) {
    case SettingsPage::Account:
        return makeAccountPage(notebook, context, seams);
    case SettingsPage::Blocked:
        return makeBlockedPage(notebook, context, seams);
    case SettingsPage::Audio:
        return makeAudioPage(notebook, context);
    case SettingsPage::Games:
        return makeGamesPage(notebook, context);
    case SettingsPage::Announcements:
        return makeAnnouncementsPage(notebook, context);
    case SettingsPage::Sounds:
        return makeSoundsPage(notebook, context);
    case SettingsPage::Window:
        return makeWindowPage(notebook);
    case SettingsPage::Hangouts:
        return makeHangoutAudioPage(notebook, context);
    case SettingsPage::Shortcuts:
        break;
    }
    return new NotBuiltPage(notebook, kTabLabels[static_cast<std::size_t>(page)]);
}

class SettingsDialog final : public wxDialog {
public:
    SettingsDialog(wxFrame* parent, app::AppContext& context)
        : wxDialog(parent, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog") {
        const auto& seams = settingsSeams();
        m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
        for (int i = 0; i < kSettingsPageCount; ++i) {
            kit::ViewPanel* page = nullptr;
            if (seams.pages[static_cast<std::size_t>(i)])
                page = seams.pages[static_cast<std::size_t>(i)](m_notebook, context);
            else
                page = makeOwnPage(static_cast<SettingsPage>(i), m_notebook, context, seams);
            page->init();
            m_notebook->AddPage(page, kTabLabels[static_cast<std::size_t>(i)], false);
        }
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_notebook, 1, wxEXPAND | wxALL, FromDIP(8));
        sizer->Add(CreateStdDialogButtonSizer(wxCLOSE), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
                   FromDIP(8));
        SetEscapeId(wxID_CLOSE);
        Bind(wxEVT_CHAR_HOOK, [help = seams.help](wxKeyEvent& event) {
            if (kit::isHelpKey(event) && help) {
                help();
                return;
            }
            event.Skip();
        });
        SetSizer(sizer);
        const wxSize minimum = FromDIP(wxSize(560, 460));
        SetMinSize(minimum);
        const wxSize natural = GetBestSize();
        SetSize(wxSize(std::max(natural.x, minimum.x), std::max(natural.y, minimum.y)));
        Centre(wxBOTH);
    }

    wxNotebook* notebook() const { return m_notebook; }

private:
    wxNotebook* m_notebook = nullptr;
};

} // namespace

SettingsSeams& settingsSeams() {
    static SettingsSeams seams;
    return seams;
}

std::unique_ptr<ViewTimer> makePageTimer(wxEvtHandler& owner, std::function<void()> onFire) {
    const auto& seams = settingsSeams();
    return seams.timers ? seams.timers(owner, std::move(onFire)) : toolkitTimers()(owner, std::move(onFire));
}

void fillStandardSeams(SettingsSeams& seams) {
    if (!seams.settingsRequest)
        seams.settingsRequest = [] { return sdk::settingsRequest(); };
    if (!seams.profileRequest)
        seams.profileRequest = [](const std::string& id) { return sdk::profileRequest(id); };
    if (!seams.updateProfileRequest)
        seams.updateProfileRequest = [](const sdk::models::UpdateProfileRequest& body) {
            return sdk::updateProfileRequest(body);
        };
    if (!seams.unblock)
        seams.unblock = [](wxWindow* parent, app::AppContext& context, CancelToken token,
                           const std::string& id, const std::string& name, std::function<void()> done) {
            blockActions::unblock(parent, context, std::move(token), id, name, std::move(done));
        };
}

void showSettings(wxFrame* parent, app::AppContext& context, std::optional<int> page) {
    wxWeakRef<wxWindow> previous(wxWindow::FindFocus());
    {
        SettingsDialog dialog(parent, context);
        auto* notebook = dialog.notebook();
        notebook->SetSelection(static_cast<size_t>(page.value_or(g_lastPage)));
        auto* selected = dynamic_cast<kit::ViewPanel*>(notebook->GetCurrentPage());
        wxWindow* target = selected ? selected->focusTarget() : nullptr;
        if (target && target != selected)
            target->SetFocus();
        else
            notebook->SetFocus();
        dialog.ShowModal();
        const int shown = notebook->GetSelection();
        g_lastPage = shown == wxNOT_FOUND ? 0 : shown;
        if (previous)
            previous->SetFocus();
    }
}

} // namespace sonvela::ui
