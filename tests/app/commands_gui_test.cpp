// The player bar and the commands in a real main window: the bar sits under the tabs and follows the
// 250 ms tick, F6 walks the regions, the player's keys say once what they changed, and the saved speed
// is checked in the Player menu.

#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "app/commands/licences_dialog.h"
#include "app/main_frame.h"
#include "audio/content_player.h"
#include "audio/opus_fixture.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "context/prefs.h"
#include "core/executor.h"
#include "fake_hangout.h"
#include "frame_fixture.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "playback/ui/player_bar.h"
#include "report/reports.h"
#include "support/fake_http_transport.h"
#include "support/loopback_http_server.h"
#include "support/manual_clock.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "ui/feeds/feed_view.h"
#include "ui/navigation.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <atomic>
#include <fstream>
#include <mutex>

namespace sonvela::app {
namespace {

using test::pumpPending;
using test::pumpUntil;

// The plainest tab page. Its one button gives the focus somewhere to land, and a test finds it by
// its label.
class PageView final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;

protected:
    void initUi() override { addButton({.label = "Do something"}); }
};

/// A page that holds a feed further down, as a profile page does.
class PageWithFeed final : public kit::ViewPanel {
public:
    PageWithFeed(wxWindow* parent, AppContext& context) : ViewPanel(parent), m_context(context) {}
    ui::FeedView* feed = nullptr;

protected:
    void initUi() override {
        // The extra panel puts the feed two levels below the page, so a search that looks just at
        // direct children would miss it.
        auto* inner = new wxPanel(this);
        feed = new ui::FeedView(inner, m_context, ui::FeedKind::Latest, "Latest", {});
        feed->init();
    }

private:
    AppContext& m_context;
};

/// A page with a group of its own that answers a command the window's groups know too.
class PageWithCommands final : public kit::ViewPanel {
public:
    struct Recording final : kit::CommandGroup {
        // Claims a single command, so other ids still go on to the window's groups. run() keeps
        // the ids, which lets a test see who got the command.
        bool handles(int id) const override { return id == cmd::kReverseOrder; }
        void run(int id) override { ran.push_back(id); }
        std::vector<int> ran;
    };
    using ViewPanel::ViewPanel;
    kit::CommandGroup* commands() override { return &group; }
    Recording group;

protected:
    void initUi() override { addButton({.label = "Do something"}); }
};

// The container counts as inside itself, and a null window gives false, so the result of
// FindFocus() can be passed in directly even when nothing has the focus.
bool isInside(const wxWindow* window, const wxWindow* container) {
    for (auto* w = window; w; w = w->GetParent())
        if (w == container)
            return true;
    return false;
}

wxDialog* openDialog() {
    // The main window is in this list too. The cast drops it, and IsModal() drops dialogs that
    // aren't running a modal loop.
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            return dialog;
    return nullptr;
}

void press(wxWindow* dialog, int id) {
    auto* button = dialog->FindWindow(id);
    // A failed ASSERT returns from this helper and not from the test, so the caller carries on
    // after it.
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    // The handlers run before this call returns, so the caller can check what the click did on its
    // next line, with no pumping.
    button->ProcessWindowEvent(click);
}

wxSlider* volumeSliderOf(wxWindow* bar) {
    // The bar has a position slider as well, and the two are told apart by the maximum of 100. A
    // test clip must not give the position slider that same maximum.
    for (auto* child : bar->GetChildren())
        if (auto* slider = dynamic_cast<wxSlider*>(child); slider && slider->GetMax() == 100)
            return slider;
    return nullptr;
}

class CommandsGuiTest : public ::testing::Test {
protected:
    // The suite's setup runs before the first fixture is built, so the backend is chosen before
    // any ContentPlayer member exists.
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        test::useConfigIn(dir);
        clip = (dir.path() / "clip.opus").string();
        // Thirty seconds long, which is where "of 0:30" in the skip texts comes from.
        ASSERT_TRUE(test::writeSineOpus(clip, 30.0, 440));
        // No request leaves the process. One for audio gets the path of the local clip as its
        // signed URL, and the rest get status 200 with an empty JSON object, which is enough for a
        // page that loads something on its own.
        fake.onRequest([this](const http::HttpRequest& r) -> Result<http::HttpResponse> {
            if (r.url.find("/audio") == std::string::npos)
                return http::HttpResponse{200, {}, "{}", r.url};
            const auto body =
                nlohmann::json{{"success", true}, {"data", {{"signedUrl", clip}, {"variant", "opus"}}}};
            return http::HttpResponse{200, {}, body.dump(), r.url};
        });
        context.announcer = &announcer;
        context.playback = &controller;
        standIns.fill(context);
    }
    void TearDown() override {
        // The window goes first, because its tick uses the controller and the context. The API is
        // shut down next, and the config is deleted once the window can no longer read a
        // preference.
        test::closeAndWait(frame);
        api.shutdown();
        delete wxConfigBase::Set(nullptr);
    }

    // Builds and shows the window. The first tab gets the given page or a plain one, and the
    // second a plain one. Preferences and context entries that the window or its pages need at
    // start have to be set before this call.
    MainFrame* make(TabRootMaker home = {}, HangoutControls* hangout = nullptr) {
        MainFrame::Options options;
        options.roots = {};
        const TabRootMaker page = [](wxWindow* parent, AppContext&) -> kit::ViewPanel* {
            return new PageView(parent);
        };
        options.roots[0] = home ? home : page;
        options.roots[1] = page;
        options.trayAvailable = false;
        options.hangout = hangout;
        return test::showMainFrame(context, std::move(options), frame);
    }
    static sdk::models::Voxlet voxlet() {
        sdk::models::Voxlet v;
        v.public_id = "v1";
        v.title = "Morning walk";
        v.author.username = "ana";
        return v;
    }

    test::TempDir dir;
    std::string clip;
    // Finished work comes back through CallAfter, so callbacks run on the UI thread and only while
    // a test pumps events. That is why results of play() are waited for with pumpUntil.
    Executor pool{[](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 1};
    test::FakeHttpTransport fake;
    api::NoTokenSource none;
    // The order of these members matters: the API client takes the pool, token source and
    // transport, and the controller below takes the client, player and clock. Each is built after
    // what it uses and destroyed before it.
    api::ApiClient api{pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    test::ManualClock clock;
    audio::ContentPlayer player;
    playback::PlaybackController controller{api, player, clock};
    a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    AppContext context;
    // wxWidgets destroys the window in its own time, and the weak reference turns null when that
    // happens, so it doesn't dangle.
    wxWeakRef<MainFrame> frame;
};

TEST_F(CommandsGuiTest, ThePlayerBarSitsUnderTheTabsAndTheTickRefreshesIt) {
    auto* f = make();
    auto* bar = f->playerBar();
    ASSERT_NE(bar, nullptr);
    auto* notebook = wxWindow::FindWindowByName("notebook", f);
    ASSERT_NE(notebook, nullptr);
    // Sharing the notebook's parent means the bar belongs to no single tab and stays when the tab
    // changes.
    EXPECT_EQ(bar->GetParent(), notebook->GetParent());
    EXPECT_FALSE(bar->IsShown()) << "nothing is loaded";

    controller.play(voxlet());
    ASSERT_TRUE(pumpUntil([&] { return bar->IsShownOnScreen(); }));
    EXPECT_GE(bar->GetPosition().y, notebook->GetRect().GetBottom()) << "below the tabs";

    // A volume change emits nothing; only the tick brings the bar's slider up to date.
    auto* volume = volumeSliderOf(bar);
    ASSERT_NE(volume, nullptr);
    controller.setVolume(0.3f);
    // Checked before any events are pumped. A slider already at 30 would mean something other than
    // the tick had moved it, and the wait below would prove nothing.
    EXPECT_NE(volume->GetValue(), 30);
    EXPECT_TRUE(pumpUntil([&] { return volume->GetValue() == 30; }));

    // The Player menu steers the same controller.
    EXPECT_TRUE(f->runCommand(cmd::kVolumeUp));
    EXPECT_EQ(announcer.lastText(), "Volume 40%");
    EXPECT_TRUE(pumpUntil([&] { return volume->GetValue() == 40; }));

    // Stopping hides the bar; with the focus in it, the focus goes back to the page.
    bar->playButton()->SetFocus();
    pumpPending();
    EXPECT_TRUE(f->runCommand(cmd::kStop));
    EXPECT_EQ(announcer.lastText(), "Stopped");
    ASSERT_TRUE(pumpUntil([&] { return !bar->IsShown(); }));
    EXPECT_TRUE(pumpUntil([&] { return isInside(wxWindow::FindFocus(), f->currentStack()); }));
}

TEST_F(CommandsGuiTest, APlayersTroubleLeavesTheStatusLineOnceItPlays) {
    auto* f = make();
    f->setStatus("Signed in as ana@example.org", false);
    // Emitting the controller's message directly stands in for a device failure, which couldn't be
    // produced on demand.
    controller.message.emit("Couldn't open the audio output");
    EXPECT_EQ(f->statusText(0), "Couldn't open the audio output");
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "Couldn't open the audio output") << "said as well as shown";

    // Playing works again: the window's tick puts the sign-in state back.
    controller.play(voxlet());
    EXPECT_TRUE(pumpUntil([&] { return f->statusText(0) == "Signed in as ana@example.org"; }))
        << f->statusText(0).utf8_string();
    // Shows that the status came back because playback runs, and not merely because some time went
    // by.
    EXPECT_EQ(player.status().state, audio::ContentPlayer::Playing);

    // A sign-in change replaces a message too.
    controller.message.emit("Finished");
    f->setStatus("Signed out", false);
    // No pumping here: a new sign-in text replaces the message at once, without waiting for the
    // tick.
    EXPECT_EQ(f->statusText(0), "Signed out");
    controller.stop();
}

TEST_F(CommandsGuiTest, RegionKeysWalkTabsPageAndThePlayerBarWhileShown) {
    auto* f = make();
    auto* notebook = wxWindow::FindWindowByName("notebook", f);
    auto* stack = f->currentStack();
    // The walk needs a known start. Focus changes arrive through the event loop, so each step is
    // waited for before the next command is sent.
    ASSERT_TRUE(pumpUntil([&] { return isInside(wxWindow::FindFocus(), stack); }));

    // Without the bar: tabs and page take turns either way.
    f->runCommand(cmd::kNextRegion);
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == notebook; }));
    f->runCommand(cmd::kNextRegion);
    ASSERT_TRUE(pumpUntil([&] { return isInside(wxWindow::FindFocus(), stack); }));
    f->runCommand(cmd::kPreviousRegion);
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == notebook; }));

    // With the bar shown, Shift+F6 from the tabs goes to it, and F6 from it back to the tabs.
    controller.play(voxlet());
    ASSERT_TRUE(pumpUntil([&] { return f->playerBar()->IsShownOnScreen(); }));
    // The regions form a ring of tabs, page and bar. The focus is on the tabs here, so one step
    // back wraps round to the bar.
    f->runCommand(cmd::kPreviousRegion);
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == f->playerBar()->playButton(); }));
    f->runCommand(cmd::kNextRegion);
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == notebook; }));
}

// A GObject signal handler; data is the address of the test's own counter.
void countValueChange(GObject*, GParamSpec*, gpointer data) {
    ++*static_cast<int*>(data);
}

// Said once: by the program, unless the focused control shows the change to a running screen reader.
TEST_F(CommandsGuiTest, PlayPauseAndTheSkipsSayWhatChangedOnce) {
    // With skips of 10 seconds, a seek to 5.0 and one skip forward give 15.0.
    Prefs::setSkipSeconds(10);
    auto* f = make();
    auto* bar = f->playerBar();
    controller.play(voxlet());
    ASSERT_TRUE(pumpUntil([&] { return player.status().state == audio::ContentPlayer::Playing; }));
    // The length has to be known too, since the spoken text and the slider's value text both end
    // in "of 0:30".
    ASSERT_TRUE(pumpUntil([&] { return bar->IsShownOnScreen() && player.status().duration > 0; }));
    auto* page = wxWindow::FindWindowByLabel("Do something", f);
    ASSERT_NE(page, nullptr);
    wxWindow* button = bar->playButton();
    wxSlider* slider = bar->positionSlider();
    const auto focus = [&](wxWindow* target) {
        target->SetFocus();
        return pumpUntil([&] { return wxWindow::FindFocus() == target; });
    };
    using Texts = std::vector<std::string>;
    // Clearing first and reading straight after the command leaves just what the command itself
    // said. Nothing is pumped in between, so the tick can't add to it.
    const auto said = [&](int id) {
        announcer.spoken.clear();
        EXPECT_TRUE(f->runCommand(id));
        return announcer.texts();
    };

    struct Toggle {
        const char* what;
        bool reader;
        wxWindow* focus;
        Texts paused, resumed;
    };
    // Silence is expected in one combination: a reader is running and the focus is on the control
    // that changes. Without a reader, or with the focus elsewhere, the program has to speak.
    const Toggle toggles[] = {
        {"a page's button, reader", true, page, {"Paused"}, {"Playing"}},
        {"a page's button, no reader", false, page, {"Paused"}, {"Playing"}},
        // Its label turns from Pause to Play and back, which a running reader reads there.
        {"the player's button, reader", true, button, {}, {}},
        {"the player's button, no reader", false, button, {"Paused"}, {"Playing"}},
    };
    for (const auto& t : toggles) {
        // Each row toggles twice and so ends playing, which is the state the next row starts from.
        announcer.screenReader = t.reader;
        ASSERT_TRUE(focus(t.focus)) << t.what;
        EXPECT_EQ(said(cmd::kPlayPause), t.paused) << t.what;
        EXPECT_EQ(player.status().state, audio::ContentPlayer::Paused) << t.what;
        EXPECT_EQ(bar->playButton()->GetLabel(), "Play") << t.what;
        EXPECT_EQ(said(cmd::kPlayPause), t.resumed) << t.what;
        EXPECT_EQ(player.status().state, audio::ContentPlayer::Playing) << t.what;
        EXPECT_EQ(bar->playButton()->GetLabel(), "Pause") << t.what;
    }

    // Paused at 0:05 of 0:30, the skips land on known places.
    said(cmd::kPlayPause);
    AtkObject* atk = gtk_widget_get_accessible(slider->GetHandle());
    int told = 0;
    // Assistive technology learns of a new slider value through this property. Counting its
    // notifications shows that the change really reaches a reader in the case where the program
    // stays silent.
    const gulong watch =
        g_signal_connect(atk, "notify::accessible-value", G_CALLBACK(countValueChange), &told);
    struct Skip {
        const char* what;
        bool reader;
        wxWindow* focus;
        Texts said;
    };
    const Skip skips[] = {
        {"a page's button, reader", true, page, {"0:15 of 0:30"}},
        {"a page's button, no reader", false, page, {"0:15 of 0:30"}},
        // The slider reads the new time as its value.
        {"the slider, reader", true, slider, {}},
        {"the slider, no reader", false, slider, {"0:15 of 0:30"}},
    };
    for (const auto& s : skips) {
        announcer.screenReader = s.reader;
        ASSERT_TRUE(focus(s.focus)) << s.what;
        // Sets each row back to 5 seconds; otherwise the second skip would start from 15.
        controller.seek(5.0);
        // Cleared after the seek, so a notification caused by the seek isn't counted as the
        // skip's.
        told = 0;
        EXPECT_EQ(said(cmd::kSkipForward), s.said) << s.what;
        EXPECT_NEAR(player.status().position, 15.0, 0.01) << s.what;
        // Checked without pumping: the command itself has to update the slider, because a reader
        // left to wait for the next tick would hear nothing at first.
        if (s.focus == slider) {
            EXPECT_GE(told, 1) << s.what << ": the slider kept the skip to itself";
            EXPECT_EQ(slider->GetValue(), 15) << s.what;
            EXPECT_EQ(a11y::accessibleAttribute(slider, "valuetext"), "0:15 of 0:30") << s.what;
        }
    }
    // The handler holds the address of told, a local, while the slider lives on until TearDown, so
    // it's disconnected before the test returns.
    g_signal_handler_disconnect(atk, watch);
    controller.stop();
}

TEST_F(CommandsGuiTest, TheSavedSpeedIsCheckedAndAppliedSilently) {
    // Stored before the window exists, since the test is about what start-up does with it.
    Prefs::setPlaybackSpeed(1.5f);
    auto* f = make();
    auto* menus = f->GetMenuBar();
    ASSERT_NE(menus->FindItem(cmd::kPlayPause), nullptr);
    EXPECT_EQ(menus->FindItem(cmd::kMute), nullptr) << "no Hangout menu without a hangout";
    // The speed items have consecutive ids: the first plus 4 is 1.5 and the first plus 1 is 0.75.
    EXPECT_TRUE(menus->FindItem(cmd::kSpeedFirst + 4)->IsChecked());
    EXPECT_FALSE(menus->FindItem(cmd::kSpeedFirst + 2)->IsChecked());
    EXPECT_FLOAT_EQ(player.speed(), 1.5f);
    // Applying the saved speed at start says nothing, while choosing one from the menu further
    // down is announced.
    EXPECT_TRUE(announcer.spoken.empty());

    // Choosing a step from the menu moves the check, the controller and the preference.
    wxCommandEvent choose(wxEVT_MENU, cmd::kSpeedFirst + 1);
    f->ProcessWindowEvent(choose);
    EXPECT_TRUE(menus->FindItem(cmd::kSpeedFirst + 1)->IsChecked());
    EXPECT_FALSE(menus->FindItem(cmd::kSpeedFirst + 4)->IsChecked());
    EXPECT_FLOAT_EQ(player.speed(), 0.75f);
    EXPECT_FLOAT_EQ(Prefs::playbackSpeed(), 0.75f);
    EXPECT_EQ(announcer.lastText(), "Playback speed 0.75\xC3\x97");
}

TEST_F(CommandsGuiTest, SkipItemsCarryTheStoredLengthAndFollowAChange) {
    Prefs::setSkipSeconds(20); // not a length on offer: labelled and used as 10
    auto* f = make();
    auto* menus = f->GetMenuBar();
    // GetItemLabel() returns the text with its shortcut after the tab, so a lost or changed
    // shortcut fails here as well.
    EXPECT_EQ(menus->FindItem(cmd::kSkipBack)->GetItemLabel(), "Back 10 seconds\tAlt+Shift+Left");
    EXPECT_EQ(menus->FindItem(cmd::kSkipForward)->GetItemLabel(), "Forward 10 seconds\tAlt+Shift+Right");
    Prefs::setSkipSeconds(30);
    // The labels are text fixed in the menu, so whoever stores a new length has to call this
    // afterwards.
    f->refreshSkipLabels();
    EXPECT_EQ(menus->FindItem(cmd::kSkipBack)->GetItemLabel(), "Back 30 seconds\tAlt+Shift+Left");
    EXPECT_EQ(menus->FindItem(cmd::kSkipForward)->GetItemLabel(), "Forward 30 seconds\tAlt+Shift+Right");
}

TEST_F(CommandsGuiTest, WithAHangoutItsMenuFollowsTheSessionAndTheTickReachesIt) {
    test::FakeHangout hangout;
    auto* f = make({}, &hangout);
    auto* menus = f->GetMenuBar();
    ASSERT_NE(menus->FindItem(cmd::kMute), nullptr);
    EXPECT_NE(menus->FindItem(cmd::kAudioSettings), nullptr) << "the settings dialog on its Hangouts page";
    // Two ticks and not one, so a timer that fires once and stops doesn't pass.
    EXPECT_TRUE(pumpUntil([&] { return hangout.ticks >= 2; })) << "the 250 ms tick";

    // Runs the update handlers now. Menu states are otherwise refreshed when the program is idle,
    // which a test can't count on.
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(menus->FindItem(cmd::kLeaveHangout)->IsEnabled());
    EXPECT_FALSE(menus->FindItem(cmd::kSpatialAudio)->IsChecked());
    hangout.stateValue = 2;
    hangout.rank = 2;
    hangout.spatial = true;
    // The fake's fields change without any event, so the menu learns of them through this second
    // update.
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(menus->FindItem(cmd::kLeaveHangout)->IsEnabled());
    EXPECT_TRUE(menus->FindItem(cmd::kEndHangout)->IsEnabled());
    EXPECT_TRUE(menus->FindItem(cmd::kSpatialAudio)->IsChecked());

    // The global hotkey's road: the command by id.
    EXPECT_TRUE(f->runCommand(cmd::kMute));
    EXPECT_EQ(hangout.mutes, std::vector<bool>{true});
}

TEST_F(CommandsGuiTest, ReverseOrderFindsTheFeedInsideThePageOrSaysThereIsNone) {
    // Set before make(), because the page and its feed are created in there with this context.
    context.api = &api;
    PageWithFeed* page = nullptr;
    // The window builds and owns the page; the captured pointer is the test's way to reach it.
    auto* f = make([&page](wxWindow* parent, AppContext& context) -> kit::ViewPanel* {
        page = new PageWithFeed(parent, context);
        return page;
    });
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->feed, nullptr);
    // Compared with the starting order and not with a fixed value, so the test holds whichever
    // order the feed begins in. The second run must bring it back.
    const bool before = page->feed->source().reversed;
    EXPECT_TRUE(f->runCommand(cmd::kReverseOrder));
    EXPECT_NE(page->feed->source().reversed, before);
    EXPECT_NE(announcer.lastText(), "No list of voxlets here");
    EXPECT_TRUE(f->runCommand(cmd::kReverseOrder));
    EXPECT_EQ(page->feed->source().reversed, before);

    f->selectTab(Tab::Messages);
    pumpPending();
    // The page on this tab holds no feed. The command still counts as handled and says why nothing
    // happened.
    EXPECT_TRUE(f->runCommand(cmd::kReverseOrder));
    EXPECT_EQ(announcer.lastText(), "No list of voxlets here");
}

TEST_F(CommandsGuiTest, TheCurrentPageAnswersItsCommandsBeforeTheWindowAndTheBookmarksBringTheirs) {
    PageWithCommands* page = nullptr;
    auto* f = make([&page](wxWindow* parent, AppContext&) -> kit::ViewPanel* {
        page = new PageWithCommands(parent);
        return page;
    });
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(f->runCommand(cmd::kReverseOrder));
    // The group recorded the id exactly once, so the page was asked and the command wasn't sent to
    // it twice.
    EXPECT_EQ(page->group.ran, std::vector<int>{cmd::kReverseOrder});
    EXPECT_NE(announcer.lastText(), "No list of voxlets here") << "the window's own group stayed out";

    // The bookmarks opener pushes a feed page; its own group flips that feed and stores the order.
    ASSERT_NE(context.stack, nullptr);
    ui::openBookmarks(context);
    auto* bookmarks = dynamic_cast<ui::FeedView*>(context.stack->top());
    ASSERT_NE(bookmarks, nullptr);
    // The stored order and the shown order are each compared with their own earlier value, so the
    // two needn't start out equal.
    const bool stored = Prefs::feedReversed("Bookmarks");
    const bool shown = bookmarks->source().reversed;
    EXPECT_TRUE(f->runCommand(cmd::kReverseOrder));
    EXPECT_NE(Prefs::feedReversed("Bookmarks"), stored);
    EXPECT_NE(bookmarks->source().reversed, shown);
    // Still the one entry from before: the page on top of the stack is asked, not those below it.
    EXPECT_EQ(page->group.ran.size(), 1u) << "the page underneath hears nothing";
}

TEST_F(CommandsGuiTest, SendAReportSaysSoWhenReportsAreOff) {
    auto* f = make();
    ASSERT_FALSE(report::reportsEnabled());
    EXPECT_TRUE(f->runCommand(cmd::kSendReport));
    // Compares all that was said, so a second message would fail the test too.
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{"This copy of Sonvela can't send reports."});
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(CommandsGuiTest, SendAReportChecksTheFormThenSendsAndCloses) {
    // The handler below runs on the server's thread, so access to bodies goes through this mutex.
    std::mutex mutex;
    std::vector<std::string> bodies;
    test::LoopbackHttpServer server;
    // The pattern takes any project number. The address given to startReports ends in /3, so the
    // post arrives at /api/3/envelope/.
    server.server().Post(R"(/api/(\d+)/envelope/)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        bodies.push_back(req.body);
        res.status = 200;
    });
    // Started first, because the port is part of the address passed on below.
    server.start();
    report::startReports({"http://0123456789abcdef@127.0.0.1:" + std::to_string(server.port()) + "/3",
                          "0.4.10", "local", dir.path(), std::make_shared<http::CurlTransport>()});
    ASSERT_TRUE(report::reportsEnabled());
    context.executor = &pool;
    auto* f = make();

    // The steps run inside the dialog's modal loop; a stuck dialog is closed so the test cannot hang.
    std::vector<std::string> heardBeforeSend;
    bool focusOnArea = false;
    // Queued ahead of the command, because runCommand() doesn't return while the dialog is open. A
    // failed ASSERT in here leaves just the lambda, and the dialog stays up until the guard closes
    // it.
    wxTheApp->CallAfter([&] {
        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // The first press comes with nothing filled in and the second with an area but no text.
        // Both must leave the dialog open, or the steps after them would find no controls.
        press(dialog, wxID_OK);
        heardBeforeSend.push_back(announcer.lastText());
        auto* area = dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("area", dialog));
        ASSERT_NE(area, nullptr);
        focusOnArea = wxWindow::FindFocus() == area;
        area->SetSelection(4); // "Messages and comments"
        press(dialog, wxID_OK);
        heardBeforeSend.push_back(announcer.lastText());
        auto* what = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("what", dialog));
        ASSERT_NE(what, nullptr);
        // The spaces and the line break around the text must be gone from the body checked at the
        // end.
        what->SetValue("  The list froze\n");
        press(dialog, wxID_OK);
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (auto* dialog = openDialog())
            dialog->EndModal(wxID_CANCEL);
    });
    // Fires once after 15 s. Timers also run inside a modal loop, which is what lets this one end
    // a stuck dialog.
    guard.StartOnce(15000);
    EXPECT_TRUE(f->runCommand(cmd::kSendReport));
    guard.Stop();
    // Reporting is stopped while the server is still up, and before the received bodies are
    // counted.
    report::stopReports();

    EXPECT_EQ(heardBeforeSend,
              (std::vector<std::string>{"Choose what it's about first.", "Say what happened first."}));
    EXPECT_TRUE(focusOnArea);
    EXPECT_EQ(announcer.lastText(), "Report sent. Thank you.");
    std::lock_guard lock(mutex);
    // Exactly one body: the two refused presses sent nothing.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("desktop: report (Messages and comments)"), std::string::npos);
    EXPECT_NE(bodies[0].find("\"description\":\"The list froze\""), std::string::npos);
    EXPECT_EQ(bodies[0].find("\"audio\""), std::string::npos) << "no device summary for this area";
}

/// The toolkit's about box on GTK: the native about dialog, found among the top-level windows.
GtkAboutDialog* shownAboutDialog() {
    GtkAboutDialog* found = nullptr;
    // The list is a new one but its windows aren't ours, so g_list_free() releases the list alone.
    GList* all = gtk_window_list_toplevels();
    for (GList* at = all; at; at = at->next)
        if (GTK_IS_ABOUT_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data)))
            found = GTK_ABOUT_DIALOG(at->data);
    g_list_free(all);
    return found;
}

TEST_F(CommandsGuiTest, AboutShowsTheStandardBoxWithNameVersionAndLicences) {
    auto* f = make();
    std::string name, version, licence;
    // Serves as both the wait condition and the reader: once the box is visible it copies the
    // texts, hides the box and returns true, which ends the wait.
    const auto look = [&] {
        if (auto* box = shownAboutDialog()) {
            name = gtk_about_dialog_get_program_name(box);
            version = gtk_about_dialog_get_version(box);
            // The getter returns null when no licence is set, and a std::string can't be made from
            // null.
            licence = gtk_about_dialog_get_license(box) ? gtk_about_dialog_get_license(box) : "";
            gtk_widget_hide(GTK_WIDGET(box));
            return true;
        }
        return false;
    };
    // The native box is not modal: the command returns with it open.
    EXPECT_TRUE(f->runCommand(cmd::kAbout));
    EXPECT_TRUE(pumpUntil(look));
    EXPECT_EQ(name, "Sonvela");
    EXPECT_FALSE(version.empty());
    EXPECT_FALSE(licence.empty());
}

TEST_F(CommandsGuiTest, LicencesListTheNoticesAndShowTheFirst) {
    // The notices file splits its entries with a line of 72 equals signs, and a line of 72 hyphens
    // parts each entry's head from its text. These widths have to agree with what the dialog's
    // reader expects.
    const std::string separator = "\n" + std::string(72, '=') + "\n";
    const std::string rule = std::string(72, '-') + "\n";
    {
        // The block closes the stream, so the whole file is on disk before the dialog reads it.
        // The second entry has an empty line where the first has a version.
        std::ofstream out(dir.path() / "THIRD-PARTY-NOTICES.txt", std::ios::binary);
        out << "Sonvela uses this software." << separator << "zlib\n1.2.13\nzlib License\n"
            << rule << "Permission is granted.\n"
            << separator << "fmt\n\nMIT\n"
            << rule << "MIT text\n";
    }
    auto* f = make();
    std::vector<wxString> boxes;
    wxTheApp->CallAfter([&] {
        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetTitle(), "Licences");
        // The text boxes are children of the dialog's first child, not of the dialog itself. They
        // are read in child order, which the comparison below relies on.
        for (auto* child : dialog->GetChildren().front()->GetChildren())
            if (auto* box = dynamic_cast<wxTextCtrl*>(child))
                boxes.push_back(box->GetValue());
        // Ends the modal loop, so that showLicences() returns and the collected texts can be
        // compared.
        dialog->EndModal(wxID_CLOSE);
    });
    ui::showLicences(f, dir.path());
    // The first box holds the introduction. The second holds the first entry's licence name, a
    // blank line and its text; the name "zlib", the version and the fmt entry don't appear in
    // either.
    EXPECT_EQ(boxes, (std::vector<wxString>{"Sonvela uses this software.",
                                            "zlib License\n\nPermission is granted."}));
}

} // namespace
} // namespace sonvela::app
