// The settings dialog under Xvfb against the local service: its pages in order, reopening on the
// page last shown, the blocked people paged from 50 to 51, and the Account page's settings saved
// through the service. Each test drives the modal dialog from a timer while its loop runs.

#include "kit/view_panel.h"
#include "support/test_paths.h"
#include "sdk/models/account.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/requests/settings_requests.h"
#include "settings_gui_fixture.h"
#include "support/log_capture.h"
#include "support/screen_reader.h"
#include "support/temp_dir.h"
#include "ui/follow/block_actions.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <vector>

namespace sonvela::ui {
namespace {

using servicetest::utf8;

// Opens the dialog four times. Passing no page asks for the remembered one and passing a number
// asks for that one, so both ways in are checked against the same memory.
TEST_F(SettingsGui, PagesComeInOrderAndTheDialogReopensOnTheLastOne) {
    std::vector<std::string> tabs;
    run(std::nullopt, {{isOpen, [&] {
                            auto* book = notebookOf(openSettingsDialog());
                            for (std::size_t i = 0; i < book->GetPageCount(); ++i)
                                tabs.push_back(utf8(book->GetPageText(i)));
                            EXPECT_EQ(book->GetSelection(), 0) << "the first opening shows Account";
                            // SetSelection sends the notebook's page change events, which
                            // ChangeSelection would not. Pages count from 0, so 6 is Sounds.
                            book->SetSelection(6);
                        }}});
    // Comparing whole vectors checks the order and the number of tabs together. Other tests reach
    // pages by number (0, 1 and 7), so moving a tab means changing them too.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Account", "Blocked people", "Audio", "Hangouts", "Games",
                                              "Announcements", "Sounds", "Window", "Shortcuts"}));
    // -1 is no page's index, so a step that never ran cannot pass for a reopened page.
    int reopened = -1;
    run(std::nullopt, {{isOpen, [&] { reopened = shownPage(); }}});
    EXPECT_EQ(reopened, 6) << "Sounds again";
    int audio = -1;
    run(3, {{isOpen, [&] { audio = shownPage(); }}});
    EXPECT_EQ(audio, 3) << "the hangout menu's Audio settings";
    // A page asked for by number is remembered as well: this opening names none and gets 3, no
    // longer the 6 chosen by hand.
    run(std::nullopt, {{isOpen, [&] { audio = shownPage(); }}});
    EXPECT_EQ(audio, 3);
}

TEST_F(SettingsGui, TheWindowPageStoresWhatClosingTheWindowDoes) {
    // The object SetUp made the global config, so a value written here is what the page reads, and
    // the page's own write can be read back without a flush. The write has to come before run,
    // which returns only once the dialog has closed.
    auto& config = *m_config;
    config.Write("/Window/CloseAction", "sideways"); // unknown: reads as Ask, kept until changed
    int shown = -1;
    run(7, {{isOpen, [&] {
                 auto* close = named<wxChoice>(notebookOf(openSettingsDialog())->GetPage(7), "close");
                 // An ASSERT inside a step leaves only that step's lambda. The script still goes
                 // on to close the dialog, and the checks after run still happen.
                 ASSERT_NE(close, nullptr);
                 shown = close->GetSelection();
                 // Setting a wxChoice from code sends no event, so the event is built and sent by
                 // hand. Without it the page would never hear of the change and nothing would be
                 // stored.
                 close->SetSelection(1);
                 wxCommandEvent changed(wxEVT_CHOICE, close->GetId());
                 changed.SetInt(1);
                 changed.SetEventObject(close);
                 close->ProcessWindowEvent(changed);
             }}});
    EXPECT_EQ(shown, 0);
    // The unknown "sideways" is replaced only now that a choice was made. The empty default makes
    // a missing key fail too.
    EXPECT_EQ(config.Read("/Window/CloseAction", ""), "tray");
}

// There is no signIn here, so both pages are seen as a signed out person finds them.
TEST_F(SettingsGui, SignedOutPagesSayHowToSignIn) {
    std::string account, blocked;
    run(0, {{isOpen, [&] {
                 auto* book = notebookOf(openSettingsDialog());
                 account = utf8(named<wxStaticText>(book->GetPage(0), "status")->GetLabel());
                 // The dialog is open on page 0 and page 1 is never selected, so its text has to
                 // be in place before its tab is first shown.
                 blocked = utf8(named<wxStaticText>(book->GetPage(1), "status")->GetLabel());
             }}});
    EXPECT_EQ(account, "Sign in to change your account settings. Use File, Sign in.");
    EXPECT_EQ(blocked, "Sign in to see who you've blocked. Use File, Sign in.");
}

/// Makes the member's block list 51 long: the seed's three named people and 48 made up.
void blockFiftyOne(const fakeservice::FakeService& service) {
    httplib::Client control("127.0.0.1", service.ports().api);
    // The call blocks until the service has answered, so the list is already 51 long when a test
    // opens the dialog.
    auto made = control.Post("/dev/blocks", R"({"made_up": 48})", "application/json");
    // The result is false when no answer came at all, so it is tested before its status is read. A
    // failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(made && made->status == 200);
}

// 51 is the smallest list that needs a second page: the first brings 50 rows and the second brings
// 1.
TEST_F(SettingsGui, BlockedPeoplePageFrom50To51) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(blockFiftyOne(*service));
    auto status = [] {
        auto* label = named<wxStaticText>(notebookOf(openSettingsDialog())->GetPage(1), "status");
        return label ? utf8(label->GetLabel()) : std::string();
    };
    std::size_t rowsAfter = 0;
    // Set by the first step and used by the second. The pointer is good only while the dialog is
    // open, so the row count is copied out before run returns.
    wxDataViewCtrl* view = nullptr;
    // isOpen has to come first, because status looks inside the dialog without checking that there
    // is one. Until the list has loaded the text differs, and the script simply asks again on the
    // next tick.
    run(1, {{[&] { return isOpen() && status() == "51 people blocked."; },
             [&] {
                 view = firstOf<wxDataViewCtrl>(notebookOf(openSettingsDialog())->GetPage(1));
                 ASSERT_NE(view, nullptr);
                 auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
                 EXPECT_EQ(model->GetCount(), 50u);
                 // Moving onto the 50th row, the last one shown, asks for the next page.
                 const auto item = model->GetItem(49);
                 // The row is selected before the event is sent, so a handler finds index 49
                 // whether it asks the list or reads the event's item.
                 view->Select(item);
                 wxDataViewEvent moved(wxEVT_DATAVIEW_SELECTION_CHANGED, view, item);
                 view->ProcessWindowEvent(moved);
             }},
            {[&] { return !announcer.spoken.empty() && announcer.spoken.back().text == "1 more person"; },
             [&] {
                 // The announcement tells that the second page has arrived, so the rows are
                 // counted only after it: 50 and 1 make 51.
                 rowsAfter = static_cast<wxDataViewVirtualListModel*>(view->GetModel())->GetCount();
                 EXPECT_EQ(status(), "51 people blocked.") << "the service's count";
             }}});
    EXPECT_EQ(rowsAfter, 51u);
}

// Unlike the tests that load the Account page, this one does not call fillStandardSeams, and the
// page has to say so rather than stay empty.
TEST_F(SettingsGui, AccountPageSaysWhatItCouldNotLoad) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    std::string status;
    bool tryAgainShown = false;
    run(0, {{[&] {
                 auto* label =
                     isOpen() ? named<wxStaticText>(notebookOf(openSettingsDialog())->GetPage(0), "status")
                              : nullptr;
                 // rfind with position 0 looks only at the start of the text. Any load failure
                 // therefore ends the wait, and the full wording is compared afterwards.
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
    // Set up before signIn, so that what is logged while signing in is searched as well.
    test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(signIn());
    std::string accessToken;
    api->withAccessToken([&](std::string token) { accessToken = std::move(token); }, std::chrono::seconds(0));
    ASSERT_TRUE(test::pumpUntil([&] { return !accessToken.empty(); }));
    using Answer = Result<sdk::models::AccountOperationResponse>;
    // Sends one request and waits for its answer. A refusal and a missing answer both return
    // false, so the check on the wait is what tells them apart.
    auto send = [&](sdk::Request request) {
        std::optional<Answer> answer;
        api->call<sdk::models::AccountOperationResponse>(std::move(request), CancelToken{},
                                                         [&](Answer a) { answer = std::move(a); });
        EXPECT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
        return answer ? answer->ok() : false;
    };
    EXPECT_TRUE(send(sdk::deletionPinRequest()));
    // The wrong PIN goes before the right one, while there is still an account to refuse it for.
    EXPECT_FALSE(send(sdk::deleteAccountRequest("135790"))) << "a wrong PIN is refused";
    EXPECT_TRUE(send(sdk::deleteAccountRequest("864200")));
    // This also shows that the capture holds the requests' lines; with an empty log the search
    // below would pass without looking at anything.
    EXPECT_TRUE(log.contains("api: DELETE /account -> 400")) << "the failure itself is logged";
    for (const auto& line : log.lines()) {
        for (const std::string& secret :
             {std::string("135790"), std::string("864200"), accessToken, account.code})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(SettingsGui, AccountOpensWithTheServersSettingsAndSavesAChangedChoice) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    fillStandardSeams(settingsSeams());
    // Called after fillStandardSeams, so the hand timers are the ones that stand whatever that
    // call sets.
    handTimers();
    // Collects the keys that were found although they should have no control, so an empty list is
    // the passing result.
    std::vector<std::string> absent;
    bool privacyShown = false;
    // The control is named after the setting's key, so finding it means the settings have arrived
    // and the page has been filled.
    auto loaded = [] {
        return isOpen() && named<wxChoice>(pageAt(0), "privacy.default_visibility") != nullptr;
    };
    run(0, {{loaded, [&] {
                 // Timers are kept under the page that asked for them, so this must be the panel
                 // pageAt finds inside the scrolling holder. The holder itself would give an empty
                 // list.
                 auto* page = pageAt(0);
                 for (const char* key : {"labs.spatial_replies", "mobile.haptics", "labs.layout"})
                     if (named<wxWindow>(page, key))
                         absent.push_back(key);
                 privacyShown = named<wxWindow>(page, "playback.autoplay") != nullptr;
                 choose(named<wxChoice>(page, "privacy.default_visibility"), 1);
                 ASSERT_FALSE(timersOf(page).empty());
                 // Expiring the running timers stands in for the delay before a save, so the test
                 // need not wait it out.
                 for (auto* timer : timersOf(page))
                     if (timer->running())
                         timer->expire();
             }}});
    // The message is built only on failure, when the list has at least one key, so front() is
    // never called on an empty one.
    EXPECT_TRUE(absent.empty()) << "a newer client's, another platform's and a json setting stay hidden: "
                                << absent.front();
    EXPECT_TRUE(privacyShown);
    // The save may still be in flight as the dialog closes; it is sent all the same.
    std::string kept;
    // Asks the service afresh on each try until it gives back "followers", the value behind choice
    // 1. A failed or late answer counts as not yet, and the last value read is printed if the wait
    // runs out.
    ASSERT_TRUE(test::pumpUntil([&] {
        std::optional<Result<sdk::models::UserSettingsResponse>> answer;
        api->call<sdk::models::UserSettingsResponse>(sdk::makeRequest("GET", "/settings"), CancelToken{},
                                                     [&](auto r) { answer = std::move(r); });
        if (!test::pumpUntil([&] { return answer.has_value(); }) || !*answer)
            return false;
        for (const auto& setting : answer->value().data)
            if (setting.key == "privacy.default_visibility" && setting.value.is_string())
                kept = setting.value.get<std::string>();
        return kept == "followers";
    })) << kept;
}

TEST_F(SettingsGui, UnblockingOnePersonTakesThemOffTheListAndTheService) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(blockFiftyOne(*service));
    // The question is answered yes; the unblock itself goes to the service.
    settingsSeams().unblock = [](wxWindow* parent, app::AppContext& ctx, CancelToken token,
                                 const std::string& id, const std::string& name, std::function<void()> done) {
        // Only the confirming question is replaced, by a function that says yes.
        blockActions::unblock(parent, ctx, std::move(token), id, name, std::move(done),
                              [](wxWindow*, const kit::QuestionOptions&) { return true; });
    };
    std::vector<std::string> changed;
    auto seen = context.blockChanged.connect([&](const std::string& id, bool blocked) {
        changed.push_back(id + (blocked ? " blocked" : " unblocked"));
    });
    auto status = [] {
        auto* label = named<wxStaticText>(pageAt(1), "status");
        return label ? utf8(label->GetLabel()) : std::string();
    };
    wxDataViewCtrl* view = nullptr;
    // The second step does nothing but hold the dialog open until the count has dropped. Without
    // it the closing step would run on the next tick after the key press.
    run(1, {{[&] { return isOpen() && status() == "51 people blocked."; },
             [&] {
                 view = firstOf<wxDataViewCtrl>(pageAt(1));
                 auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
                 view->Select(model->GetItem(4)); // after the seed's three, the second made up
                 pressKey(view, WXK_DELETE);
             }},
            {[&] { return status() == "50 people blocked."; }, [] {}}});
    // Rows 0 to 2 are the seed's people and row 3 is the first made up, so row 4 is blocked-2.
    // Comparing the whole list also checks that the signal came just once.
    EXPECT_EQ(changed, (std::vector<std::string>{"blocked-2 unblocked"}));
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "Unblocked Blocked Person 2");
    std::size_t rowsAfterReopening = 0;
    // A first page has 50 rows with 51 people blocked too, so it is the status waited for here
    // that shows the service's count went down.
    run(1, {{[&] { return isOpen() && status() == "50 people blocked."; },
             [&] {
                 rowsAfterReopening =
                     static_cast<wxDataViewVirtualListModel*>(firstOf<wxDataViewCtrl>(pageAt(1))->GetModel())
                         ->GetCount();
             }}});
    EXPECT_EQ(rowsAfterReopening, 50u) << "the service no longer lists them";
}

TEST_F(SettingsGui, AScreenReaderReadsTheServersSettingsOnTheAccountPage) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    fillStandardSeams(settingsSeams());
    std::string tree;
    bool readable = false;
    run(0, {{[] { return isOpen() && named<wxWindow>(pageAt(0), "playback.autoplay") != nullptr; },
             [&] {
                 openSettingsDialog()->Raise();
                 // Lets the raised dialog handle its waiting events before the picture is taken
                 // and the tree is read.
                 test::pumpPending();
                 test::saveScreenPicture("settings.png", test::artifactsDir());
                 readable = test::accessibleTreeReadable();
                 if (readable)
                     tree = test::readAccessibleTree();
             }}});
    // GTEST_SKIP returns from the function it stands in, so it belongs in the test body, after the
    // dialog has closed, and not in the step.
    if (!readable)
        GTEST_SKIP() << test::whyTreeUnreadable();
    // The last name has no closing quote, so it also matches a longer label that begins that way.
    for (const char* shown : {"'Account'", "'Shortcuts'", "'Play the next voxlet'", "'Who sees new voxlets'",
                              "'Skip length'", "'Delete account"})
        EXPECT_NE(tree.find(shown), std::string::npos) << shown << "\n" << tree;
    for (const char* hidden : {"'Spatial replies'", "'Haptic feedback'"})
        EXPECT_EQ(tree.find(hidden), std::string::npos) << hidden;
}

TEST_F(SettingsGui, DeletingTheAccountWithTheMailedPinClosesTheDialogThenSignsOut) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    fillStandardSeams(settingsSeams());
    std::vector<std::string> asked;
    settingsSeams().ask = [&](wxWindow*, const kit::QuestionOptions& question) {
        asked.push_back(utf8(question.title));
        return true;
    };
    auto pinDialog = [] {
        for (auto* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window);
                dialog && dialog->IsModal() && dialog->GetTitle() == "Delete account")
                return dialog;
        // The cast gives both returns the type wxDialog*; a bare nullptr would keep the lambda's
        // return type from being deduced.
        return static_cast<wxDialog*>(nullptr);
    };
    bool closedBeforeSignOut = false;
    // Looks for the dialog at the moment the state changes. Each change overwrites the answer, so
    // the last one counts.
    auto signedOut = context.auth->stateChanged.connect([&](auto) { closedBeforeSignOut = !isOpen(); });
    // Uses Script directly because run would add a step that closes the dialog, and here the
    // deletion has to close it. It must exist before showSettings, which does not return while the
    // dialog is open.
    Script script({{[] { return isOpen() && named<wxButton>(pageAt(0), "delete_account") != nullptr; },
                    [] {
                        auto* button = named<wxButton>(pageAt(0), "delete_account");
                        wxCommandEvent pressed(wxEVT_BUTTON, button->GetId());
                        pressed.SetEventObject(button);
                        // The handler has to return before the PIN dialog starts its own loop.
                        // Script runs no step while another is acting, so a dialog opened within
                        // this call would leave the second step waiting until the deadline.
                        button->ProcessWindowEvent(pressed);
                    }},
                   {[&] { return pinDialog() != nullptr; },
                    [&] {
                        auto* dialog = pinDialog();
                        // SetValue sends a text event as typing does, where ChangeValue would be
                        // silent.
                        named<wxTextCtrl>(dialog, "field")->SetValue("864200");
                        auto* send = dialog->FindWindow(wxID_OK);
                        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                        click.SetEventObject(send);
                        // Command events travel up to the parents, so one sent at the button
                        // reaches a handler there or on the dialog.
                        send->ProcessWindowEvent(click);
                    }}});
    showSettings(frame, context, 0);
    EXPECT_FALSE(script.timedOut) << "stopped at step " << script.done;
    EXPECT_EQ(script.done, 2u);
    EXPECT_EQ(asked, (std::vector<std::string>{"Delete your account?"}));
    EXPECT_TRUE(test::pumpUntil([&] { return context.auth->state() == auth::AuthState::SignedOut; }));
    EXPECT_TRUE(closedBeforeSignOut) << "the dialog ends before the session signs out";
    // The whole list is searched, since the deletion need not be the last thing announced.
    const auto said = announcer.texts();
    EXPECT_NE(std::find(said.begin(), said.end(), "Your account has been deleted."), said.end());
}

TEST(SettingsDialogSize, KeepsToTheScreensWorkAreaAndItsMinimum) {
    struct Case {
        std::pair<int, int> wanted, minimum, area, size;
    };
    // Each side is first cut to the screen's and then raised to the minimum, so the minimum wins:
    // in the fourth row 891 is cut to 400 and raised to 460, while the width of 620 fits.
    const std::vector<Case> cases{
        {{620, 891}, {560, 460}, {1366, 768}, {620, 768}},  // the laptop of the report: it scrolls
        {{620, 891}, {560, 460}, {1280, 1024}, {620, 891}}, // room enough: its natural size
        {{500, 300}, {560, 460}, {1280, 1024}, {560, 460}}, // never below the minimum
        {{620, 891}, {560, 460}, {800, 400}, {620, 460}},   // nor on a screen smaller than it
        {{620, 891}, {560, 460}, {0, 0}, {620, 891}},       // no known screen limits nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsDialogSize(c.wanted, c.minimum, c.area), c.size)
            << c.area.first << "x" << c.area.second;
}

TEST_F(SettingsGui, OnASmallScreenTheDialogFitsAndATallPageScrolls) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    settingsSeams().screenArea = [] { return std::pair<int, int>{1366, 480}; };
    int height = 0;
    bool closeShown = false;
    int scrolling = 0;
    run(0, {{isOpen, [&] {
                 auto* dialog = openSettingsDialog();
                 height = dialog->GetSize().y;
                 auto* close = dialog->FindWindow(wxID_CLOSE);
                 // IsShownOnScreen does not notice a button lying past the dialog's edge, so the
                 // bottom edges are compared as well.
                 closeShown = close && close->IsShownOnScreen() &&
                              close->GetScreenRect().GetBottom() <= dialog->GetScreenRect().GetBottom();
                 auto* book = notebookOf(dialog);
                 // A page scrolls when its virtual height is greater than the part of it that
                 // shows. Pages that are not scrolled windows are passed over.
                 for (std::size_t i = 0; i < book->GetPageCount(); ++i)
                     if (auto* holder = dynamic_cast<wxScrolledWindow*>(book->GetPage(i));
                         holder && holder->GetVirtualSize().y > holder->GetClientSize().y)
                         ++scrolling;
             }}});
    EXPECT_LE(height, 480);
    EXPECT_TRUE(closeShown) << "Close stays on the screen";
    EXPECT_GT(scrolling, 0) << "the pages taller than the dialog scroll instead of falling off";
}

} // namespace
} // namespace sonvela::ui
