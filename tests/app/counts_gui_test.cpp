/*
 * Drives the real main window through counts, notices, sign-in changes and updates, and checks the
 * update offer dialog on its own at the end. Each frame test calls make(), which hands the window
 * plain pages, hand-driven timers and a requester that stores summary callbacks in the fixture's
 * list. The test then advances the timers, feeds in events or sign-in states, and reads tab texts,
 * status fields, speech and recorded calls. Flags that choose the update port must be set before
 * make(). Tests that need the keyboard focus skip themselves where the display gives none.
 */
#include "a11y/recording_announcer.h"
#include "app/main_frame.h"
#include "app/notices.h"
#include "app/sign_out_cleanup.h"
#include "app/tab_counts.h"
#include "app/update_notice.h"
#include "app/update_offer_dialog.h"
#include "context/app_context.h"
#include "fake_hangout.h"
#include "frame_fixture.h"
#include "kit/form_dialog.h"
#include "kit/passing_time.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "manual_timers.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "support/manual_clock.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

using namespace sonvela::app;
using namespace std::chrono_literals;
using nlohmann::json;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

// Counts reload() over all Root pages in the process, whichever tab holds them. It carries over
// from test to test, so a test that reads it sets it to zero first.
int g_reloads = 0;

// Serves both as the root page of a tab and as a view pushed on top of one. Its button gives the
// page a control that can hold the focus.
class Root final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    void reload() override { ++g_reloads; }

protected:
    void initUi() override { addButton({.label = "Do something"}); }
};

TabRootMaker root() {
    // Plain new is right here: the page is a child window, and wx deletes child windows with their
    // parent.
    return [](wxWindow* parent, AppContext&) -> kit::ViewPanel* { return new Root(parent); };
}

// Summary requests not yet answered by the code under test. Entries are not removed, so the size
// is the total sent so far, and a test answers a request by calling its entry.
struct Summaries {
    std::vector<std::function<void(sonvela::Result<sonvela::sdk::models::Summary>)>> pending;
};

// The window owns this object but the list belongs to the fixture, so a test can still reach the
// callbacks. The list must outlive the window.
class RecordedRequests final : public CountsRequests {
public:
    explicit RecordedRequests(Summaries& s) : m_s(s) {}
    void summary(std::function<void(sonvela::Result<sonvela::sdk::models::Summary>)> done) override {
        m_s.pending.push_back(std::move(done));
    }
    // Fails inside the call itself, so a games count never arrives in these tests, while a summary
    // stays open until the test answers it.
    void games(std::function<void(sonvela::Result<json>)> done) override {
        done(sonvela::Error{0, "network", "offline", {}});
    }

private:
    Summaries& m_s;
};

/// A member in "Morning chat".
sonvela::test::FakeHangout joinedHangout() {
    sonvela::test::FakeHangout hangout;
    hangout.stateValue = 2;
    hangout.id = "h1";
    hangout.titleText = "Morning chat";
    return hangout;
}

/// An installed copy whose service does nothing but launch.
class IdlePort : public UpdatePort {
public:
    bool busy() const override { return false; }
    std::string version() const override { return "0.4.10"; }
    // Returns false and drops the callback, so a check through this port yields no result.
    bool check(CheckDone) override { return false; }
    bool fetch(swapkeeper::AvailableUpdate, FetchProgress, FetchDone) override { return false; }
    swapkeeper::Result<swapkeeper::Unit> launch(const swapkeeper::PreparedUpdate&) override {
        return swapkeeper::Unit{};
    }
    void stop() override {}
};

/// A service whose every check finds version 0.5.0.
class OfferingPort final : public IdlePort {
public:
    // Runs done before returning, so the window receives the offer while its own call to check()
    // is still on the stack. fetch() is inherited and returns false, so no download follows.
    bool check(CheckDone done) override {
        swapkeeper::AvailableUpdate update;
        update.version = "0.5.0";
        done(swapkeeper::CheckResult{"0.5.0", update});
        return true;
    }
};

/// What a screen reader reads for a notebook's page tab.
std::string tabAccessibleName(wxNotebook* book, int page) {
    AtkObject* notebook = gtk_widget_get_accessible(book->GetHandle());
    // This call returns a new reference, which g_object_unref gives back below. The notebook's own
    // accessible is only borrowed and must not be released.
    AtkObject* tab = atk_object_ref_accessible_child(notebook, page);
    if (!tab)
        return {};
    const char* name = atk_object_get_name(tab);
    // The name belongs to the tab object, so it is copied before the reference is dropped. A tab
    // without a name gives an empty text, as does a missing tab.
    std::string text = name ? name : "";
    g_object_unref(tab);
    return text;
}

class CountsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = sonvela::test::useConfigIn(dir);
        // Set before fill(), which supplies what is still empty, so that the tests read the
        // recorder they check.
        context.announcer = &announcer;
        standIns.fill(context);
    }
    // The window goes first because it works with the fixture's context, and its requester factory
    // holds the fixture's address.
    void TearDown() override {
        sonvela::test::closeAndWait(frame);
        // Set(nullptr) returns the config that was current, so this clears the global and frees
        // the object in one step. A wxFileConfig writes unsaved changes when deleted, and dir
        // still exists at this point.
        delete wxConfigBase::Set(nullptr);
    }

    // Reads installed and offering only now, so changing them later has no effect. With neither
    // set there is no update port, and the window says that this copy doesn't update itself.
    MainFrame* make(HangoutControls* hangout = nullptr) {
        MainFrame::Options options;
        options.hangout = hangout;
        if (installed)
            options.updatePort = [] { return std::make_unique<IdlePort>(); };
        // Comes second, so it replaces the idle port if both flags are set.
        if (offering)
            options.updatePort = [] { return std::make_unique<OfferingPort>(); };
        // One page for each tab, in tab order. The tests rely on the positions: 1 is Messages, 2
        // is Hangouts and 3 is Notifications.
        options.roots = {root(), root(), root(), root()};
        options.trayAvailable = false;
        // The window's timers fire only when a test advances them, so hours of schedule pass
        // without waiting.
        options.timers = timers.factory();
        options.countsRequests = [this] { return std::make_unique<RecordedRequests>(summaries); };
        return sonvela::test::showMainFrame(context, std::move(options), frame);
    }

    wxNotebook* notebook() {
        return dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", frame));
    }

    sonvela::test::TempDir dir;
    wxFileConfig* config = nullptr;
    sonvela::a11y::RecordingAnnouncer announcer;
    // Must stay declared before timers, which takes it while being constructed.
    sonvela::test::ManualClock clock;
    sonvela::test::ManualTimers timers{clock};
    Summaries summaries;
    bool installed = false;
    bool offering = false;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    AppContext context;
    // Turns null by itself when the window is destroyed, so TearDown does not hold a stale
    // pointer.
    wxWeakRef<MainFrame> frame;
};

// The 3 carried by the event reaches the tab without any request. The accessible name is read
// separately, since a screen reader takes it from ATK and not from the notebook's label.
TEST_F(CountsFrameTest, ALiveEventPutsTheCountOnTheTabAndItsAccessibleName) {
    auto* f = make();
    auto* book = notebook();
    f->handleRealtimeEvent(
        sonvela::realtime::Event{sonvela::realtime::NotificationNewEvent{3, std::nullopt}});
    EXPECT_EQ(book->GetPageText(3), "Notifications (3)");
    EXPECT_EQ(tabAccessibleName(book, 3), "Notifications (3)");
    EXPECT_EQ(announcer.lastText(), "New notification");

    // The first summary goes out 400 ms after the window was made.
    timers.advance(400ms);
    // An assertion that stops the test, because the next step indexes the first entry.
    ASSERT_EQ(summaries.pending.size(), 1u);
    summaries.pending[0](json{
        {"active_hangouts", 3}, {"role", "member"}, {"unread_messages", 2}, {"pending_group_invitations", 1}}
                             .get<sonvela::sdk::models::Summary>());
    // Signed out: the member's counts stay at zero, the live hangouts show.
    EXPECT_EQ(book->GetPageText(3), "Notifications");
    EXPECT_EQ(book->GetPageText(1), "Messages");
    EXPECT_EQ(book->GetPageText(2), "Hangouts (3)");
    EXPECT_EQ(tabAccessibleName(book, 2), "Hangouts (3)");
}

// The lists word their ages again at the window's tick; it comes as often as the lists expect.
TEST_F(CountsFrameTest, TheWindowTellsTheListsAsTimeGoesBy) {
    make();
    int ticks = 0;
    auto watch = kit::timePassed().connect([&] { ++ticks; });
    // Checks both sides of the edge: nothing one millisecond early, one tick at the full period.
    // Four more periods in a single advance then give four more ticks, 5 in all, so ticks are not
    // merged.
    timers.advance(kit::kTimeTickPeriod - 1ms);
    EXPECT_EQ(ticks, 0);
    timers.advance(1ms);
    EXPECT_EQ(ticks, 1);
    timers.advance(kit::kTimeTickPeriod * 4);
    EXPECT_EQ(ticks, 5);
}

TEST_F(CountsFrameTest, ANewNotificationReloadsTheListWhenItIsInFrontOfItsTab) {
    auto* f = make();
    // Reset after make(), so that reloads from earlier tests or from building the window don't
    // count.
    g_reloads = 0;
    // Carries no count, so the window has to add one to its own for each event.
    const sonvela::realtime::Event event{sonvela::realtime::NotificationNewEvent{}};
    f->handleRealtimeEvent(event); // the tab was never shown: nothing to reload
    EXPECT_EQ(g_reloads, 0);
    f->selectTab(Tab::Notifications);
    pumpPending();
    f->handleRealtimeEvent(event);
    EXPECT_EQ(g_reloads, 1);
    // The pushed view is a Root too, so an unchanged total shows that neither it nor the covered
    // list was reloaded.
    f->pushView(new Root(f->currentStack()));
    f->handleRealtimeEvent(event);
    EXPECT_EQ(g_reloads, 1);
    // Three events without a count give 3. The tab counts them all, though only one of them caused
    // a reload.
    EXPECT_EQ(notebook()->GetPageText(3), "Notifications (3)");
}

TEST_F(CountsFrameTest, TheContextHookAndThePollAskForTheSummary) {
    make();
    timers.advance(400ms);
    ASSERT_EQ(summaries.pending.size(), 1u);
    // Two calls within one 400 ms wait become a single request: the total goes from 1 to 2, not 3.
    context.refreshCounts();
    context.refreshCounts();
    timers.advance(400ms);
    EXPECT_EQ(summaries.pending.size(), 2u);
    // Three minutes hold exactly one poll, which makes the third request.
    timers.advance(180000ms);
    EXPECT_EQ(summaries.pending.size(), 3u);
}

TEST_F(CountsFrameTest, TheFirstConnectionAfterASignInAsksForTheCountsAgain) {
    auto* f = make();
    timers.advance(400ms);
    // No time passes between this and the check below, so the second request can't come from a
    // timer. The third needs the connection and another 400 ms.
    f->setSignInStatus(sonvela::auth::AuthState::SignedIn);
    ASSERT_EQ(summaries.pending.size(), 2u) << "the sign-in asks at once";
    context.realtime->connectionChanged.emit(sonvela::realtime::ConnectionState::Connected);
    timers.advance(400ms);
    EXPECT_EQ(summaries.pending.size(), 3u);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(2), "Live updates on");
}

TEST_F(CountsFrameTest, ASessionThatEndsByItselfAsksTheComposerBeforeClosingIt) {
    auto* f = make();
    std::vector<bool> asked;
    auto composer = context.closeWork.connect([&](CloseWorkRequest& request) {
        asked.push_back(request.askFirst);
        // Keeping the draft does not keep the session: the checks below still find the tab count
        // cleared and the status line signed out.
        request.kept = request.askFirst; // the member keeps the draft when asked
    });
    f->setSignInStatus(sonvela::auth::AuthState::SignedIn);
    f->handleRealtimeEvent(
        sonvela::realtime::Event{sonvela::realtime::NotificationNewEvent{2, std::nullopt}});
    f->setSignInStatus(sonvela::auth::AuthState::SignedOut);
    // A single element also proves that the composer was asked only once.
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_EQ(notebook()->GetPageText(3), "Notifications");
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(0), "Signed out");
}

// The fake's leave() only counts and doesn't change its state. The hangout therefore still looks
// joined in the second half, and a window that left on every SignedOut would bring the count to 2.
TEST_F(CountsFrameTest, SigningOutLeavesTheHangout) {
    auto hangout = joinedHangout();
    auto* f = make(&hangout);
    f->setSignInStatus(sonvela::auth::AuthState::SignedIn);
    f->setSignInStatus(sonvela::auth::AuthState::SignedOut);
    EXPECT_EQ(hangout.leaves, 1);
    // A failed restore (never signed in) leaves nothing.
    hangout.stateValue = 2;
    f->setSignInStatus(sonvela::auth::AuthState::Restoring);
    f->setSignInStatus(sonvela::auth::AuthState::SignedOut);
    EXPECT_EQ(hangout.leaves, 1);
}

TEST_F(CountsFrameTest, TheRestartQuestionNamesTheJoinedHangout) {
    auto hangout = joinedHangout();
    installed = true;
    auto* f = make(&hangout);
    std::vector<std::string> asked;
    // The first callback answers an offer to update, the second the question whether to restart.
    // Both say no, which leads to the spoken text about waiting.
    f->setUpdateQuestions([](const swapkeeper::AvailableUpdate&, const std::string&) { return false; },
                          [&](const std::string& title, const std::string& message) {
                              asked.push_back(title + ": " + message);
                              return false;
                          });
    swapkeeper::StartupResult report;
    report.ready = swapkeeper::PreparedUpdate{"id", "0.4.10", "0.5.0", false};
    f->announceReadyUpdate(report);
    f->checkForUpdates(true);
    // Over the announcement and the check together, the question comes exactly once.
    EXPECT_EQ(asked, std::vector<std::string>{"Update ready: Restarting to update leaves Morning chat."});
    EXPECT_EQ(announcer.lastText(), "The update will wait. Help, Check for updates restarts into it.");
}

// Made without an update port, so a check by hand only explains itself. A ready update from the
// startup report still reaches status field 3.
TEST_F(CountsFrameTest, UpdateTextsReachTheStatusLineAndSpeech) {
    auto* f = make();
    f->checkForUpdates(true);
    EXPECT_EQ(announcer.lastText(),
              "This copy of Sonvela doesn't update itself. Copies installed from a release do.");
    swapkeeper::StartupResult report;
    report.ready = swapkeeper::PreparedUpdate{"id", "0.4.10", "0.5.0", false};
    f->announceReadyUpdate(report);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(3),
              "Sonvela 0.5.0 is ready: Help, Check for updates restarts into it");
}

TEST_F(CountsFrameTest, NoticesOutsideTheWindowBecomeDesktopNotifications) {
    auto* f = make();
    std::vector<std::string> shown;
    f->setDesktopNotifier([&](const std::string& text) { shown.push_back(text); });
    // A second window takes the focus, so the main window is not in front.
    auto* other = new wxFrame(nullptr, wxID_ANY, "Other");
    if (!sonvela::test::showWithFocus(other, new wxTextCtrl(other, wxID_ANY)))
        GTEST_SKIP() << "the display gives no keyboard focus";
    EXPECT_FALSE(focusInFront(f));
    f->notify("It's your turn in Chess.");
    EXPECT_EQ(shown, std::vector<std::string>{"It's your turn in Chess."});
    // The window already exists, so this shows that the setting is looked up for each notice. The
    // list stays at one entry after the second notice.
    config->Write("/Announcements/DesktopNotifications", false);
    f->notify("New message");
    EXPECT_EQ(shown.size(), 1u);
    other->Destroy();
}

TEST_F(CountsFrameTest, AWindowOwnedByTheMainWindowIsNotInFront) {
    auto* f = make();
    // A dialog's parent chain reaches the main window, but the dialog is a window of its own.
    auto* dialog = new wxDialog(f, wxID_ANY, "Settings");
    if (!sonvela::test::showWithFocus(dialog, new wxTextCtrl(dialog, wxID_ANY)))
        GTEST_SKIP() << "the display gives no keyboard focus";
    EXPECT_FALSE(focusInFront(f));
    dialog->Destroy();
    EXPECT_TRUE(sonvela::test::focusMainFrame(f));
}

// A dialog of the program, or one of GTK's own message boxes over the main window, is the member
// working in the program: a notice is spoken there, never sent to a desktop that may show it nowhere.
TEST_F(CountsFrameTest, ANoticeIsSpokenWhileAWindowOfTheProgramHasTheFocus) {
    auto* f = make();
    std::vector<std::string> shown;
    f->setDesktopNotifier([&](const std::string& text) { shown.push_back(text); });
    auto* dialog = new wxDialog(f, wxID_ANY, "Leave Book club?");
    if (!sonvela::test::showWithFocus(dialog, new wxTextCtrl(dialog, wxID_ANY)))
        GTEST_SKIP() << "the display gives no keyboard focus";
    f->notify("Mina Castellanos: on my way");
    EXPECT_EQ(announcer.lastText(), "Mina Castellanos: on my way");
    EXPECT_TRUE(shown.empty());
    dialog->Destroy();
    // The focus settles in the main window first: on a busy display its late return there would
    // otherwise land after GTK's box is active, and wx would keep a control focused under the box.
    ASSERT_TRUE(sonvela::test::focusMainFrame(f));

    // Built in GTK directly, so wx has no window object for it and can't report focus inside it. A
    // box made through wx classes would not test that case.
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(f->GetHandle()), GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "Leave Book club?");
    gtk_widget_show(box);
    gtk_window_present(GTK_WINDOW(box));
    // Some displays never activate the box. After three seconds this half is then passed over
    // instead of failing the test.
    if (pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(box)); }, 3s)) {
        // wx hears the focus leave its last control a moment after GTK's box is active.
        EXPECT_TRUE(pumpUntil([] { return wxWindow::FindFocus() == nullptr; }))
            << "no wx control has the focus in GTK's own box";
        // wx reports no focused control here, which looks the same as the member being in another
        // program. The window must tell the two apart and speak.
        f->notify("Mina Castellanos: still there?");
        EXPECT_EQ(announcer.lastText(), "Mina Castellanos: still there?");
        EXPECT_TRUE(shown.empty());
    }
    // No wx window owns the box, so it has to be destroyed by hand.
    gtk_widget_destroy(box);
    pumpPending();
}

TEST_F(CountsFrameTest, AnOfferFoundInTheBackgroundOpensOnceWhenTheWindowComesBack) {
    offering = true;
    auto* f = make();
    std::vector<std::string> shown;
    int offers = 0;
    f->setDesktopNotifier([&](const std::string& text) { shown.push_back(text); });
    f->setUpdateQuestions(
        [&](const swapkeeper::AvailableUpdate&, const std::string&) {
            ++offers;
            return false;
        },
        {});
    auto* other = new wxFrame(nullptr, wxID_ANY, "Other");
    if (!sonvela::test::showWithFocus(other, new wxTextCtrl(other, wxID_ANY)))
        GTEST_SKIP() << "the display gives no keyboard focus";
    // Two scheduled checks while the window is in the background: one notice.
    timers.advance(60000ms);
    timers.advance(6h);
    // One entry after two checks: finding the same version again sends no second notice. The offer
    // itself waits, so offers is still 0.
    EXPECT_EQ(shown, std::vector<std::string>{"Sonvela 0.5.0 is available. Switch to Sonvela to update."});
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(3), "Sonvela 0.5.0 is available");
    EXPECT_EQ(offers, 0);

    other->Destroy();
    ASSERT_TRUE(sonvela::test::focusMainFrame(f));
    // Sent to the window directly, so the result doesn't hang on when the display delivers its own
    // activation.
    wxActivateEvent activate(wxEVT_ACTIVATE, true);
    f->ProcessWindowEvent(activate);
    ASSERT_TRUE(pumpUntil([&] { return offers > 0; }, 3s));
    // A second return to the window must not repeat an offer that was already declined.
    f->ProcessWindowEvent(activate);
    pumpPending();
    EXPECT_EQ(offers, 1);
    // After the refusal the status text adds the menu path, because the window no longer asks by
    // itself.
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(3), "Sonvela 0.5.0 is available: Help, Check for updates");
}

// One way to end the dialog and the answer it must give. The name only labels a failed check.
struct DialogCase {
    const char* name;
    int action; ///< 0 "Update now", 1 "Later", 2 close box
    bool result;
};

TEST(UpdateOfferDialog, OnlyUpdateNowSaysYesAndTheFocusStartsInTheNotes) {
    for (const auto& c :
         std::vector<DialogCase>{{"update now", 0, true}, {"later", 1, false}, {"close", 2, false}}) {
        swapkeeper::AvailableUpdate offer;
        offer.version = "0.5.0";
        std::string notes;
        bool focusInNotes = false;
        // showUpdateOffer blocks in a modal loop, so the steps that operate the dialog are queued
        // beforehand and run inside that loop.
        wxTheApp->CallAfter([&] {
            auto* dialog = dynamic_cast<kit::FormDialog*>(wxGetActiveWindow());
            // The active window can be null or something else where the display gives no focus, so
            // the modal form among all top-level windows takes precedence.
            for (auto* window : wxTopLevelWindows)
                if (auto* d = dynamic_cast<kit::FormDialog*>(window); d && d->IsModal())
                    dialog = d;
            ASSERT_NE(dialog, nullptr);
            auto* box = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("text", dialog));
            ASSERT_NE(box, nullptr);
            notes = box->GetValue().utf8_string();
            // Asks the form which control its focus goes to, which works even if the display gives
            // the window no focus.
            focusInNotes = dialog->body->focusTarget() == box;
            // Action 0 matches the OK button and 1 the Cancel button. Action 2 matches neither, so
            // the loop ends and the dialog is closed as by its close box.
            for (auto* child : dialog->GetChildren())
                if (auto* button = dynamic_cast<wxButton*>(child);
                    button && c.action < 2 && button->GetId() == (c.action == 0 ? wxID_OK : wxID_CANCEL)) {
                    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                    click.SetEventObject(button);
                    button->ProcessWindowEvent(click);
                    // Leaves here so that Close() doesn't act on a dialog the click has already
                    // answered.
                    return;
                }
            dialog->Close();
        });
        const bool answer = sonvela::ui::showUpdateOffer(nullptr, offer, "0.4.10");
        EXPECT_EQ(answer, c.result) << c.name;
        // The offer was given a version but no notes, so the box must say that in words instead of
        // being empty.
        EXPECT_EQ(notes, "No notes came with this version.") << c.name;
        EXPECT_TRUE(focusInNotes) << c.name;
    }
}

} // namespace
