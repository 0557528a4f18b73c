#pragma once
// The settings dialog under Xvfb against the local service: finding its controls, driving the modal
// dialog from a timer while its loop runs, and the pages' timers fired by hand.

#include "kit/view_panel.h"
#include "manual_view_timer.h"
#include "support/temp_dir.h"
#include "ui/settings/settings_dialog.h"
#include "voxlet_service_fixture.h"

#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace sonvela::ui {

/// The settings dialog while it is open, or null.
inline wxDialog* openSettingsDialog() {
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window);
            dialog && dialog->IsModal() && dialog->GetTitle() == "Settings")
            return dialog;
    return nullptr;
}

inline wxNotebook* notebookOf(wxDialog* dialog) {
    return dynamic_cast<wxNotebook*>(dialog->FindWindow("notebook"));
}

template <typename T> T* named(wxWindow* root, const wxString& name) {
    if (!root)
        return nullptr;
    if (root->GetName() == name)
        if (auto* found = dynamic_cast<T*>(root))
            return found;
    for (auto* child : root->GetChildren())
        if (auto* found = named<T>(child, name))
            return found;
    return nullptr;
}

template <typename T> T* firstOf(wxWindow* root) {
    for (auto* child : root->GetChildren()) {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* found = firstOf<T>(child))
            return found;
    }
    return nullptr;
}

/// Runs each step once its condition holds, one per tick; ends the dialog after 20 s.
class Script final : public wxTimer {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Script(std::vector<Step> steps)
        : m_steps(std::move(steps)), m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(20)) {
        Start(10);
    }
    void Notify() override {
        auto* dialog = openSettingsDialog();
        if (std::chrono::steady_clock::now() > m_deadline) {
            Stop();
            timedOut = true;
            if (dialog)
                dialog->EndModal(wxID_CLOSE);
            return;
        }
        // A step that pumps events (reading the accessible tree) must not run the next one meanwhile.
        if (m_acting || done >= m_steps.size() || !m_steps[done].ready())
            return;
        m_acting = true;
        m_steps[done++].act();
        m_acting = false;
    }
    std::size_t done = 0;
    bool timedOut = false;

private:
    std::vector<Step> m_steps;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_acting = false;
};

/// Sends a key press to a window as the toolkit would.
inline bool pressKey(wxWindow* window, int key, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.SetControlDown(modifiers & wxMOD_CONTROL);
    event.SetShiftDown(modifiers & wxMOD_SHIFT);
    event.SetEventObject(window);
    return window->ProcessWindowEvent(event);
}

/// Changes a choice as the user would: its selection, then its event.
inline void choose(wxChoice* choice, int selection) {
    choice->SetSelection(selection);
    wxCommandEvent changed(wxEVT_CHOICE, choice->GetId());
    changed.SetInt(selection);
    changed.SetEventObject(choice);
    choice->ProcessWindowEvent(changed);
}

class SettingsGui : public servicetest::VoxletServiceTest {
protected:
    void SetUp() override {
        VoxletServiceTest::SetUp();
        // The pages read their preferences from a file of this test's own.
        m_config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        m_previousConfig = wxConfigBase::Set(m_config);
        settingsSeams() = SettingsSeams{};
        settingsSeams().settingsRequest = [] { return sdk::makeRequest("GET", "/settings"); };
    }
    /// The pages' timers from now on are fired by hand, kept by the page that asked.
    void handTimers() {
        settingsSeams().timers = [this](wxEvtHandler& owner,
                                        std::function<void()> onFire) -> std::unique_ptr<ViewTimer> {
            auto timer = std::make_unique<feedtest::ManualTimer>(std::move(onFire));
            timers[&owner].push_back(timer.get());
            return timer;
        };
    }
    /// The hand timers of one page, in the order it made them.
    std::vector<feedtest::ManualTimer*>& timersOf(wxWindow* page) { return timers[page]; }
    std::map<const wxEvtHandler*, std::vector<feedtest::ManualTimer*>> timers;
    void TearDown() override {
        settingsSeams() = SettingsSeams{};
        VoxletServiceTest::TearDown();
        delete wxConfigBase::Set(m_previousConfig);
    }
    /// Opens the dialog and runs the steps while it is open; the last step closes it.
    void run(std::optional<int> page, std::vector<Script::Step> steps) {
        steps.push_back({[] { return true; }, [] { openSettingsDialog()->EndModal(wxID_CLOSE); }});
        const auto count = steps.size();
        Script script(std::move(steps));
        showSettings(frame, context, page);
        EXPECT_FALSE(script.timedOut) << "stopped at step " << script.done;
        EXPECT_EQ(script.done, count);
    }
    static bool isOpen() { return openSettingsDialog() != nullptr; }
    test::TempDir dir;
    wxFileConfig* m_config = nullptr;
    wxConfigBase* m_previousConfig = nullptr;
    /// The page on a tab, inside the holder that scrolls it.
    static wxWindow* pageAt(int index) {
        auto* holder = notebookOf(openSettingsDialog())->GetPage(static_cast<std::size_t>(index));
        for (auto* child : holder->GetChildren())
            if (auto* page = dynamic_cast<kit::ViewPanel*>(child))
                return page;
        return holder;
    }
    static int shownPage() { return notebookOf(openSettingsDialog())->GetSelection(); }
};

} // namespace sonvela::ui
