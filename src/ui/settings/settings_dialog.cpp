#include "ui/settings/settings_dialog.h"

#include "context/app_context.h"
#include "kit/keys.h"
#include "kit/notebook_pages.h"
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
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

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
kit::ViewPanel* makeOwnPage(SettingsPage page, wxWindow* notebook, app::AppContext& context,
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

// A page taller than the dialog scrolls inside its tab, so the dialog can stay within the screen.
wxScrolledWindow* scrollingHolder(wxWindow* notebook) {
    auto* holder = new wxScrolledWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxVSCROLL | wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    holder->SetScrollRate(0, holder->FromDIP(12));
    holder->SetSizer(new wxBoxSizer(wxVERTICAL));
    return holder;
}

class SettingsDialog final : public wxDialog {
public:
    SettingsDialog(wxFrame* parent, app::AppContext& context)
        : wxDialog(parent, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog") {
        const auto& seams = settingsSeams();
        m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
        kit::sizePagesWithNotebook(m_notebook);
        for (int i = 0; i < kSettingsPageCount; ++i) {
            auto* holder = scrollingHolder(m_notebook);
            kit::ViewPanel* page = nullptr;
            if (seams.pages[static_cast<std::size_t>(i)])
                page = seams.pages[static_cast<std::size_t>(i)](holder, context);
            else
                page = makeOwnPage(static_cast<SettingsPage>(i), holder, context, seams);
            page->init();
            holder->GetSizer()->Add(page, 1, wxEXPAND, 0);
            holder->FitInside();
            m_pages.push_back(page);
            m_notebook->AddPage(holder, kTabLabels[static_cast<std::size_t>(i)], false);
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
        // From here the notebook may be smaller than its tallest page, which then scrolls.
        m_notebook->SetMinSize(minimum / 2);
        SetSize(GetBestSize());
        Centre(wxBOTH);
        // A page that fills as its answer comes (Account) grows the dialog: it stays on the screen.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            CallAfter([this] { keepOnScreen(); });
        });
    }

    wxNotebook* notebook() const { return m_notebook; }
    /// The page on tab `index`, inside its scrolling holder.
    kit::ViewPanel* page(int index) const {
        return index >= 0 && index < static_cast<int>(m_pages.size())
                   ? m_pages[static_cast<std::size_t>(index)]
                   : nullptr;
    }

protected:
    // What the dialog asks for as a page grows: every tab and the largest page unscrolled, within
    // the screen. The notebook itself may be smaller, so a page scrolls where the screen is small.
    wxSize DoGetBestSize() const override {
        const wxSize room = m_notebook->GetMinSize();
        m_notebook->SetMinSize(wholeBook());
        const wxSize best = wxDialog::DoGetBestSize();
        m_notebook->SetMinSize(room);
        return fitOnScreen(best, GetMinSize());
    }

private:
    void keepOnScreen() {
        const int index = wxDisplay::GetFromWindow(this);
        const wxRect area =
            wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
        const wxRect now = GetRect();
        const int x = std::clamp(now.x, area.x, std::max(area.x, area.GetRight() - now.width));
        const int y = std::clamp(now.y, area.y, std::max(area.y, area.GetBottom() - now.height));
        if (x != now.x || y != now.y)
            Move(x, y);
    }

    // Room for every tab side by side and for the largest page unscrolled: a scrolling page asks
    // for next to nothing, and scrolling tabs for one tab's width.
    wxSize wholeBook() const {
        wxSize largest(0, 0);
        for (const auto* page : m_pages)
            largest.IncTo(page->GetBestSize());
        wxSize book = m_notebook->CalcSizeFromPage(largest);
        book.x = std::max(book.x, kit::widthForAllTabs(*m_notebook));
        return book;
    }

    // The tallest page asks for more than a small screen has (891 pixels on a laptop of 768): the
    // dialog keeps to the screen's work area, never below its minimum, and the page scrolls.
    wxSize fitOnScreen(const wxSize& wanted, const wxSize& minimum) const {
        std::pair<int, int> area{0, 0};
        if (const auto& seam = settingsSeams().screenArea) {
            area = seam();
        } else {
            const int index = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
            const wxRect r =
                wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
            area = {r.width, r.height};
        }
        const auto [w, h] = settingsDialogSize({wanted.x, wanted.y}, {minimum.x, minimum.y}, area);
        return wxSize(w, h);
    }

    wxNotebook* m_notebook = nullptr;
    std::vector<kit::ViewPanel*> m_pages;
};

} // namespace

std::pair<int, int> settingsDialogSize(std::pair<int, int> wanted, std::pair<int, int> minimum,
                                       std::pair<int, int> area) {
    const auto fit = [](int want, int least, int room) {
        const int size = std::max(want, least);
        return room > 0 ? std::max(least, std::min(size, room)) : size;
    };
    return {fit(wanted.first, minimum.first, area.first), fit(wanted.second, minimum.second, area.second)};
}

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
        auto* selected = dialog.page(notebook->GetSelection());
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
