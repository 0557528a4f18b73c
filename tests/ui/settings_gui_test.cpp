// The settings dialog under Xvfb against the local service: its pages in order, reopening on the
// page last shown, the blocked people paged from 50 to 51, and the Account page's settings saved
// through the service. Each test drives the modal dialog from a timer while its loop runs.

#include "kit/view_panel.h"
#include "sdk/models/account.h"
#include "sdk/requests/settings_requests.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "ui/settings/settings_dialog.h"
#include "voxlet_service_fixture.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <vector>

namespace sonvela::ui {
namespace {

using servicetest::utf8;

/// The settings dialog while it is open, or null.
wxDialog* openSettingsDialog() {
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window);
            dialog && dialog->IsModal() && dialog->GetTitle() == "Settings")
            return dialog;
    return nullptr;
}

wxNotebook* notebookOf(wxDialog* dialog) {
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
        if (done < m_steps.size() && m_steps[done].ready())
            m_steps[done++].act();
    }
    std::size_t done = 0;
    bool timedOut = false;

private:
    std::vector<Step> m_steps;
    std::chrono::steady_clock::time_point m_deadline;
};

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
    static int shownPage() { return notebookOf(openSettingsDialog())->GetSelection(); }
};

TEST_F(SettingsGui, PagesComeInOrderAndTheDialogReopensOnTheLastOne) {
    std::vector<std::string> tabs;
    run(std::nullopt, {{isOpen, [&] {
                            auto* book = notebookOf(openSettingsDialog());
                            for (std::size_t i = 0; i < book->GetPageCount(); ++i)
                                tabs.push_back(utf8(book->GetPageText(i)));
                            EXPECT_EQ(book->GetSelection(), 0) << "the first opening shows Account";
                            book->SetSelection(6);
                        }}});
    EXPECT_EQ(tabs, (std::vector<std::string>{"Account", "Blocked people", "Audio", "Hangouts", "Games",
                                              "Announcements", "Sounds", "Window", "Shortcuts"}));
    int reopened = -1;
    run(std::nullopt, {{isOpen, [&] { reopened = shownPage(); }}});
    EXPECT_EQ(reopened, 6) << "Sounds again";
    int audio = -1;
    run(3, {{isOpen, [&] { audio = shownPage(); }}});
    EXPECT_EQ(audio, 3) << "the hangout menu's Audio settings";
    run(std::nullopt, {{isOpen, [&] { audio = shownPage(); }}});
    EXPECT_EQ(audio, 3);
}

TEST_F(SettingsGui, TheWindowPageStoresWhatClosingTheWindowDoes) {
    auto& config = *m_config;
    config.Write("/Window/CloseAction", "sideways"); // unknown: reads as Ask, kept until changed
    int shown = -1;
    run(7, {{isOpen, [&] {
                 auto* close = named<wxChoice>(notebookOf(openSettingsDialog())->GetPage(7), "close");
                 ASSERT_NE(close, nullptr);
                 shown = close->GetSelection();
                 close->SetSelection(1);
                 wxCommandEvent changed(wxEVT_CHOICE, close->GetId());
                 changed.SetInt(1);
                 changed.SetEventObject(close);
                 close->ProcessWindowEvent(changed);
             }}});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(config.Read("/Window/CloseAction", ""), "tray");
}

TEST_F(SettingsGui, SignedOutPagesSayHowToSignIn) {
    std::string account, blocked;
    run(0, {{isOpen, [&] {
                 auto* book = notebookOf(openSettingsDialog());
                 account = utf8(named<wxStaticText>(book->GetPage(0), "status")->GetLabel());
                 blocked = utf8(named<wxStaticText>(book->GetPage(1), "status")->GetLabel());
             }}});
    EXPECT_EQ(account, "Sign in to change your account settings. Use File, Sign in.");
    EXPECT_EQ(blocked, "Sign in to see who you've blocked. Use File, Sign in.");
}

TEST_F(SettingsGui, BlockedPeoplePageFrom50To51) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto status = [] {
        auto* label = named<wxStaticText>(notebookOf(openSettingsDialog())->GetPage(1), "status");
        return label ? utf8(label->GetLabel()) : std::string();
    };
    std::size_t rowsAfter = 0;
    wxDataViewCtrl* view = nullptr;
    run(1, {{[&] { return isOpen() && status() == "51 people blocked."; },
             [&] {
                 view = firstOf<wxDataViewCtrl>(notebookOf(openSettingsDialog())->GetPage(1));
                 ASSERT_NE(view, nullptr);
                 auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
                 EXPECT_EQ(model->GetCount(), 50u);
                 // Moving onto the 50th row, the last one shown, asks for the next page.
                 const auto item = model->GetItem(49);
                 view->Select(item);
                 wxDataViewEvent moved(wxEVT_DATAVIEW_SELECTION_CHANGED, view, item);
                 view->ProcessWindowEvent(moved);
             }},
            {[&] { return !announcer.spoken.empty() && announcer.spoken.back().text == "1 more person"; },
             [&] {
                 rowsAfter = static_cast<wxDataViewVirtualListModel*>(view->GetModel())->GetCount();
                 EXPECT_EQ(status(), "51 people blocked.") << "the service's count";
             }}});
    EXPECT_EQ(rowsAfter, 51u);
}

TEST_F(SettingsGui, AccountPageSaysWhatItCouldNotLoad) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    std::string status;
    bool tryAgainShown = false;
    run(0, {{[&] {
                 auto* label =
                     isOpen() ? named<wxStaticText>(notebookOf(openSettingsDialog())->GetPage(0), "status")
                              : nullptr;
                 return label && utf8(label->GetLabel()).rfind("Couldn't load", 0) == 0;
             },
             [&] {
                 auto* page = notebookOf(openSettingsDialog())->GetPage(0);
                 status = utf8(named<wxStaticText>(page, "status")->GetLabel());
                 tryAgainShown = named<wxButton>(page, "try_again")->IsShown();
             }}});
    EXPECT_EQ(status, "Couldn't load your settings: This build can't read your settings yet.");
    EXPECT_TRUE(tryAgainShown);
}

TEST_F(SettingsGui, TheAccountRequestsLogNeitherThePinNorTheTokensNorTheCode) {
    test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(signIn());
    std::string accessToken;
    api->withAccessToken([&](std::string token) { accessToken = std::move(token); }, std::chrono::seconds(0));
    ASSERT_TRUE(test::pumpUntil([&] { return !accessToken.empty(); }));
    using Answer = Result<sdk::models::AccountOperationResponse>;
    auto send = [&](sdk::Request request) {
        std::optional<Answer> answer;
        api->call<sdk::models::AccountOperationResponse>(std::move(request), CancelToken{},
                                                         [&](Answer a) { answer = std::move(a); });
        EXPECT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
        return answer ? answer->ok() : false;
    };
    EXPECT_TRUE(send(sdk::deletionPinRequest()));
    EXPECT_FALSE(send(sdk::deleteAccountRequest("135790"))) << "a wrong PIN is refused";
    EXPECT_TRUE(send(sdk::deleteAccountRequest("864200")));
    EXPECT_TRUE(log.contains("api: DELETE /account -> 400")) << "the failure itself is logged";
    for (const auto& line : log.lines()) {
        for (const std::string& secret :
             {std::string("135790"), std::string("864200"), accessToken, account.code})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

} // namespace
} // namespace sonvela::ui
