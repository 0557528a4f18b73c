// The hangout screens against the local service under Xvfb, with the loopback room backend: the
// list, a peek at the stage, joining into the room view, a raised hand, a chat line, the mixer and
// the keyboard order, read back through the accessible tree.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "context/app_context.h"
#include "core/executor.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/media_token.h"
#include "fakeservice/routes.h"
#include "hangout/session/session_fixture.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "manual_view_timer.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "seeded_service.h"
#include "support/screen_reader.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/games/game_table_view.h"
#include "ui/hangouts/hangout_dialogs.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/hangouts/mixer_rows.h"

#include "platform/audio/audio_device.h"
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace sonvela::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The id names the hangout to the service, and the address names its space in the loopback
// backend. They have to belong to the same hangout, or the peers a test adds would sit in a
// different space from the client.
constexpr const char* kRoom = "hg-book-club";
constexpr const char* kRoomMedia = "loopback://hangouts/hg-book-club";

// Hands out the token synchronously and ignores the lifetime asked for, so a request never waits
// on a refresh. The token must be filled in before the first request; SetUp does that before it
// builds the API client.
class FixedAccess final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override {
        done(token);
    }
    std::string token;
};

// The realtime side of the same idea: the state is fixed at signed in. Listeners are accepted, but
// nothing here ever emits the signal, so no test sees a change of sign-in.
class SignedIn final : public realtime::SignInSource {
public:
    realtime::SignInState signInState() const override { return realtime::SignInState::SignedIn; }
    Connection watchSignIn(std::function<void(realtime::SignInState)> listener) override {
        return m_changed.connect(std::move(listener));
    }
    void accessToken(std::chrono::seconds, TokenDone done) override { done(token); }
    std::string token;

private:
    Signal<realtime::SignInState> m_changed;
};

std::string utf8(const wxString& text) {
    return text.utf8_string();
}

// Both fields stay empty when signing in failed, which is how SetUp notices it.
struct Member {
    std::string id;
    std::string token;
};

/// A client in River's hangout, Mina's unless a test says otherwise: River (the host) and later
/// Lupe are loopback peers.
class HangoutGui : public ::testing::Test {
protected:
    // Runs once for each fixture class that inherits it, before its first test, and picks the
    // audio backend for the process.
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    // Builds the client from the bottom up: the service first, since its ports make up the
    // addresses, then the accounts, the API client, the realtime service, the session and at last
    // the frame. Each later object keeps references to earlier ones, so the order can't be
    // shuffled freely.
    void SetUp() override {
        fakeservice::SeedAccount account;
        ASSERT_NO_FATAL_FAILURE(servicetest::startSeededService(service, account, context));
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        // The config in place before is kept, not deleted, and TearDown puts it back.
        previousConfig = wxConfigBase::Set(config);
        mina = signIn("mina");
        river = signIn("river");
        // clientUser() is virtual and can be asked here because the object is fully built by now;
        // called from the base constructor, it would give the base answer even for a derived
        // fixture.
        me = clientUser() == "river" ? river : mina;
        ASSERT_FALSE(me.token.empty());
        access.token = me.token;
        live.token = me.token;
        api = std::make_unique<api::ApiClient>(*pool, access, transport,
                                               api::ApiClient::Config{service->apiUrl(), "key", "client"});
        realtime::TransportOptions plain;
        // The local service is reached without TLS, which the transport has to be told to allow.
        plain.allowPlainLoopback = true;
        realtime::CentrifugeClient::Seams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        realtimeService = std::make_unique<realtime::RealtimeService>(*pool, live, service->realtimeUrl(),
                                                                      "0", std::move(seams));
        auto services = hangout::test::screenSessionServices(
            *pool, *api, [this] { return me.id; }, realtimeService->events, announcer, backend);
        // The room factory is replaced so that each fixture can set how long a closing room is
        // waited for. The backend is captured as a shared pointer and the wait as a plain value,
        // so the factory doesn't reach back into the fixture.
        services.makeRoom = [backend = backend, wait = roomCloseWait()](Executor& e,
                                                                        hangout::RtcRoom::Callbacks c) {
            return std::make_unique<hangout::RtcRoom>(e, std::move(c),
                                                      hangout::RtcRoom::Options{backend, wait});
        };
        session = std::make_unique<hangout::HangoutSession>(std::move(services));
        context.announcer = &announcer;
        context.api = api.get();
        context.realtime = realtimeService.get();
        context.hangout = session.get();
        standIns.fill(context);
        hangoutRoomSeams().makeCapture = [] { return std::make_unique<hangout::test::FakeMic>(); };
        hangoutRoomSeams().inputNames = [] { return std::vector<std::string>{"Desk mic"}; };
        // An empty optional says that apps can't be captured here, which differs from an empty
        // list of apps. The test of addApp() relies on it.
        hangoutRoomSeams().soundApps = []() -> std::optional<std::vector<std::string>> {
            return std::nullopt;
        };

        frame = frametest::showStackFrame("hangouts", page);
        context.stack = page->stack;
    }

    // Takes things down against the order of SetUp. The views use the session, so the frame closes
    // before the session is destroyed; the API client is shut down and the realtime service
    // destroyed before the pool they run on. Tasks the pool had already queued to the event loop
    // are run after that, while the fixture's members still exist, and the service stops after its
    // clients.
    void TearDown() override {
        hangoutDialogHook() = nullptr;
        if (session)
            session->leave();
        frametest::closeFrame(frame);
        hangoutRoomSeams() = {};
        session.reset();
        api->shutdown();
        realtimeService.reset();
        pool.reset();
        test::pumpPending();
        service->stop();
        // Set() returns the test's own config, which is deleted here once the earlier one is back
        // in place.
        delete wxConfigBase::Set(previousConfig);
    }

    /// Whose client this is.
    virtual std::string clientUser() const { return "mina"; }
    /// How long a room's destruction waits for its close.
    virtual std::chrono::milliseconds roomCloseWait() const { return 3s; }

    // Signs in through the service's development route with a plain blocking call, so it needs no
    // client and can be used for people who have none.
    Member signIn(const std::string& username) {
        httplib::Client dev("127.0.0.1", service->ports().api);
        auto reply = dev.Post("/dev/games/sign-in", json{{"username", username}}.dump(), "application/json");
        if (!reply || reply->status != 200)
            return {};
        const auto data = json::parse(reply->body)["data"];
        return {data["user_id"].get<std::string>(), data["access_token"].get<std::string>()};
    }

    /// Someone else enters the hangout: the service counts them and their room joins the loopback space.
    void enter(const Member& who, const std::string& name) {
        httplib::Client client("127.0.0.1", service->ports().api);
        const httplib::Headers auth{{"Authorization", "Bearer " + who.token}};
        auto reply =
            client.Post(std::string("/hangouts/") + kRoom + "/token", auth, "{}", "application/json");
        ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
        // The service's count feeds the hangout list, while the loopback space feeds the roster of
        // a joined room, so both have to hear of the person. The peer is added only after the
        // service has answered 200, and the vector holds on to it until the fixture ends.
        peers.push_back(backend->space(kRoomMedia)->addParticipant(who.id, name));
    }

    /// As a client does: the service hears of the hand, and the room's metadata carries it.
    void raiseHand(const Member& who) {
        // Only peers added by enter() can match. For someone who hasn't entered, the loop does
        // nothing and the service alone would hear of the hand.
        for (const auto& peer : peers)
            if (peer->identity() == who.id)
                peer->setMetadata(R"({"handRaised":true})");
        httplib::Client client("127.0.0.1", service->ports().api);
        const httplib::Headers auth{{"Authorization", "Bearer " + who.token}};
        auto reply = client.Post(std::string("/hangouts/") + kRoom + "/hand", auth, R"({"state":"raised"})",
                                 "application/json");
        ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
    }

    // Joining from this list is only recorded in joins and doesn't reach the session, so a test
    // can check what was asked for without entering a room. The view is returned once it has at
    // least one row.
    HangoutsView* openList() {
        auto* view =
            new HangoutsView(context.stack, context, [this](const std::string& id, const std::string& title) {
                joins.emplace_back(id, title);
            });
        view->init();
        context.stack->reset(view);
        EXPECT_TRUE(test::pumpUntil([&] { return view->source().count() > 0; })) << utf8(view->statusText());
        return view;
    }

    // Returns as soon as the room view is on the stack. The connection and the people arrive
    // later, so callers have to pump events before they read the roster.
    HangoutRoomView* joinRoom() {
        session->join(kRoom, "Book club");
        auto* room = new HangoutRoomView(context.stack, context, *session);
        room->init();
        context.stack->push(room);
        return room;
    }

    std::vector<std::string> rows(const kit::ListSource& source) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < source.count(); ++i)
            out.push_back(utf8(source.text(i)));
        return out;
    }

    // Looks for the exact text among everything announced so far, for cases where something else
    // may have been said since.
    bool spoken(const std::string& text) {
        for (const auto& s : announcer.spoken)
            if (s.text == text)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the temporary directory, declared first, outlives
    // everything that keeps files in it.
    test::TempDir dir;
    std::unique_ptr<fakeservice::FakeService> service;
    wxConfigBase* config = nullptr;
    wxConfigBase* previousConfig = nullptr;
    // Tasks posted back by the pool go through wxTheApp->CallAfter and so run on the main thread.
    // Nothing they carry arrives unless the test pumps events, which is why the checks sit inside
    // pumpUntil.
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 2);
    http::CurlTransport transport;
    FixedAccess access;
    SignedIn live;
    Member mina, river, me;
    a11y::RecordingAnnouncer announcer;
    std::unique_ptr<api::ApiClient> api;
    std::unique_ptr<realtime::RealtimeService> realtimeService;
    std::shared_ptr<rtc::LoopbackBackend> backend = std::make_shared<rtc::LoopbackBackend>();
    std::vector<std::shared_ptr<rtc::LoopbackPeer>> peers;
    std::unique_ptr<hangout::HangoutSession> session;
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    wxFrame* frame = nullptr;
    kit::StackPage* page = nullptr;
    std::vector<std::pair<std::string, std::string>> joins;
};

// The host enters before the list is read, which is why the first row counts one on stage. Rows
// are matched by their beginning and by parts, leaving out what lies between and after those.
TEST_F(HangoutGui, TheListShowsTheSeededHangoutAndThePeekReadsTheStage) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    auto* list = openList();
    ASSERT_EQ(list->source().count(), 2u) << "the Book club and the weather desk";
    const auto row = utf8(list->source().text(0));
    EXPECT_EQ(row.rfind("Book club, This week: the first three chapters., started by River Okafor ", 0), 0u)
        << row;
    EXPECT_NE(row.find(", 1 on stage, 0 in audience"), std::string::npos) << row;
    const auto desk = utf8(list->source().text(1));
    EXPECT_EQ(desk.rfind("The weather desk, ", 0), 0u) << desk;
    EXPECT_NE(desk.find("started by Jonas Berg"), std::string::npos) << desk;
    EXPECT_EQ(utf8(list->statusText()), "2 live hangouts");

    std::string peekText;
    // The hook runs before the dialog's own loop, so the work is queued with CallAfter and runs
    // once the dialog is up. It waits until the status is no longer the placeholder, keeps the
    // text and closes with OK. peek() returns only after that, so the variable captured by
    // reference is still there.
    hangoutDialogHook() = [&](kit::FormDialog& dialog) {
        dialog.CallAfter([&dialog, &peekText] {
            auto* status = dynamic_cast<wxTextCtrl*>(dialog.FindWindow("status"));
            test::pumpUntil([&] { return status && status->GetValue() != "Checking who is on stage"; });
            peekText = status ? utf8(status->GetValue()) : "";
            dialog.EndModal(wxID_OK);
        });
    };
    list->peek(list->source().rows[0]);
    EXPECT_EQ(peekText, "1 on stage\n0 in audience");
    EXPECT_TRUE(spoken("1 on stage\n0 in audience"));
    // Closing the peek with OK means joining, and the callback given in openList() has recorded
    // it.
    EXPECT_EQ(joins, (std::vector<std::pair<std::string, std::string>>{{kRoom, "Book club"}}))
        << "Join hangout joins";
}

TEST_F(HangoutGui, JoiningShowsTheRoomWithItsPeopleChatAndMixer) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    auto* room = joinRoom();
    ASSERT_TRUE(test::pumpUntil([&] { return utf8(room->statusLine()->GetLabel()) == "Connected, 2 here"; }))
        << utf8(room->statusLine()->GetLabel());
    // The status line and the roster are waited for separately, as one may be up to date before
    // the other.
    ASSERT_TRUE(test::pumpUntil([&] { return room->roster().count() == 2; }));
    EXPECT_EQ(rows(room->roster()),
              (std::vector<std::string>{"River Okafor, Host, Muted", "Mina Castellanos, Listener"}));
    EXPECT_EQ(utf8(room->primaryButton()->GetLabel()), "Raise hand");
    EXPECT_FALSE(room->noSoundLine()->IsShown()) << "the room carries sound, so nothing says it doesn't";

    // Someone else comes in and raises a hand.
    const auto lupe = signIn("lupe");
    ASSERT_NO_FATAL_FAILURE(enter(lupe, "Guadalupe Ferreira"));
    ASSERT_NO_FATAL_FAILURE(raiseHand(lupe));
    const std::string raised = "Guadalupe Ferreira, Listener, Hand raised";
    // The row is searched for in the whole roster, since a raised hand may change a person's place
    // in it. The status line is then expected to count three.
    EXPECT_TRUE(test::pumpUntil([&] {
        const auto r = rows(room->roster());
        return std::find(r.begin(), r.end(), raised) != r.end();
    })) << ::testing::PrintToString(rows(room->roster()));
    EXPECT_EQ(utf8(room->statusLine()->GetLabel()), "Connected, 3 here");

    // A chat line sent appears once, though the service's event and its answer both carry it.
    room->composer()->ChangeValue("  hello  ");
    room->sendChat();
    // The box is emptied when the line is sent, without waiting for the service.
    EXPECT_TRUE(room->composer()->IsEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return room->chat().count() == 1; }));
    // The condition is never true, so this simply runs events for 300 ms. A duplicate line needs
    // that time to turn up; without the wait the count of one would prove little. The row also
    // shows that the spaces around the text were dropped.
    test::pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(rows(room->chat()), std::vector<std::string>{"You, hello"});

    // The mixer lists the microphone, off the stage.
    EXPECT_FALSE(room->mixerList()->window()->IsShown());
    room->toggleMixer(true, true);
    EXPECT_TRUE(room->mixerList()->window()->IsShown());
    EXPECT_EQ(rows(room->mixerSource()), std::vector<std::string>{"Microphone, 100%, not on stage"});
    EXPECT_EQ(utf8(room->mixerToggle()->GetLabel()), "Hide mixer");

    // Tab passes the mixer toggle, the strips and Send by.
    EXPECT_TRUE(room->primaryButton()->CanAcceptFocusFromKeyboard());
    EXPECT_TRUE(room->leaveButton()->CanAcceptFocusFromKeyboard());
    // The controls are of different classes, so the list has to name wxWindow* as its element
    // type; it couldn't be deduced. Being skipped by Tab does not mean a control is gone, only
    // that the keyboard reaches it another way.
    for (wxWindow* skipped : std::initializer_list<wxWindow*>{
             room->mixerToggle(), room->sendButton(), room->personStrip().slider(),
             room->mixerStrip().slider(), room->mixerStrip().checkBox(), room->mixerStrip().removeButton(),
             room->mixerStrip().meter()})
        EXPECT_FALSE(skipped->CanAcceptFocusFromKeyboard()) << utf8(skipped->GetName());
    // Stronger than the check above: the meter takes no focus at all, not even from a click.
    EXPECT_FALSE(room->mixerStrip().meter()->AcceptsFocus());

    frame->Raise();
    room->peopleList()->focus();
    test::pumpPending();
    test::saveScreenPicture("hangout-room.png", test::artifactsDir());
    // By now the checks on the widgets themselves have run. Only the reading through the
    // accessibility tree is skipped where that tree can't be reached.
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << test::whyTreeUnreadable();
    const std::string tree = test::readAccessibleTree();
    // The braced list needs one element type, so the std::string among the literals is passed as a
    // C string. Each text is searched for within quotes, so that a longer name merely containing
    // it doesn't match.
    for (const std::string text : {"Connected, 3 here", "River Okafor, Host, Muted", raised.c_str(),
                                   "You, hello", "Microphone, 100%, not on stage"})
        EXPECT_NE(tree.find("'" + text + "'"), std::string::npos) << text << "\n" << tree;
}

// The client is a plain member here, so the table is announced and offered on a second page but
// never pushed in front of the room. The focus target follows the page that is shown: people on
// the Room page, the table's own target on the other.
TEST_F(HangoutGui, TheSeededTableOpensTheTablePageWithItsAnnouncement) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    session->join(kRoom, "Book club");
    auto* view = new HangoutView(context.stack, context, *session);
    view->init();
    context.stack->reset(view);
    ASSERT_NE(view->room(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return view->room()->hasPeople(); }));
    EXPECT_EQ(view->focusTarget(), view->room()->peopleList()->window()) << "the room's people first";
    ASSERT_TRUE(test::pumpUntil([&] { return view->hasTable(); }));
    ASSERT_NE(view->notebook(), nullptr);
    EXPECT_EQ(view->notebook()->GetPageCount(), 2u);
    EXPECT_EQ(utf8(view->notebook()->GetPageText(0)), "Room");
    EXPECT_FALSE(view->tableShown()) << "the Table page is added, not selected; selection "
                                     << view->notebook()->GetSelection() << " "
                                     << utf8(view->notebook()->GetPageText(1));
    EXPECT_TRUE(spoken("This hangout has a Noughts and Crosses table. It's on the Table tab."));
    view->showTable();
    EXPECT_TRUE(view->tableShown());
    EXPECT_EQ(view->focusTarget(), view->tableView()->focusTarget());
    view->focusRoom();
    EXPECT_FALSE(view->tableShown());
    // Starting a second game is for the owner and admins only.
    view->startGame();
    EXPECT_EQ(announcer.lastText(), "Only the hangout's owner or an admin can start a game.");
}

// The page made as the member joins leaves the focus where it was until its People list holds
// someone, then gives the list the focus: taken while empty, the list would read as an empty room,
// and its first row a moment later bare, without the list around it.
TEST_F(HangoutGui, ThePeopleListTakesTheFocusOnceItsPeopleHaveCome) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    auto* list = openList();
    list->list()->focus();
    // Focus changes arrive through the event loop, so the starting point has to be confirmed
    // before the test can claim that the new page left it alone.
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == list->list()->window(); }));
    session->join(kRoom, "Book club");
    auto* view = new HangoutView(context.stack, context, *session);
    view->init();
    EXPECT_EQ(wxWindow::FindFocus(), list->list()->window()) << "the page took the focus as it was made";
    // If the people were already there, the rest of the test would show nothing about waiting for
    // them, so it stops here.
    ASSERT_FALSE(view->room()->hasPeople()) << "the room's people came before its page was shown";
    context.stack->reset(view);
    context.stack->restoreFocus(); // as the window does after its rebuild
    // With an empty roster the view names no focus target, which is what keeps restoreFocus() from
    // landing on the People list.
    EXPECT_EQ(view->focusTarget(), nullptr);
    EXPECT_NE(wxWindow::FindFocus(), view->room()->peopleList()->window());
    // No timer drives the session in this test, so it is ticked each time the condition is tried.
    ASSERT_TRUE(test::pumpUntil([&] {
        session->tick();
        return view->room()->hasPeople();
    }));
    EXPECT_TRUE(
        test::pumpUntil([&] { return wxWindow::FindFocus() == view->room()->peopleList()->window(); }));
    EXPECT_EQ(view->focusTarget(), view->room()->peopleList()->window());
}

// Calls the view's actions directly and reads back what was announced, since that is how a member
// who doesn't see the strips learns the outcome. The refusals matter as much as the changes: one's
// own volume, the microphone's removal and a device added twice.
TEST_F(HangoutGui, VolumesAndTheMixerAnswerFromTheKeyboardAndTheirMenus) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    // The chooser is replaced so that no dialog opens: it takes the first name, which with the
    // seams of SetUp is "Desk mic".
    hangoutRoomSeams().chooseOne = [](wxWindow*, const std::string&, const std::string&,
                                      const std::vector<std::string>& names) -> std::optional<std::string> {
        return names.front();
    };
    auto* room = joinRoom();
    ASSERT_TRUE(test::pumpUntil([&] { return room->roster().count() == 2; }));
    // These are copies, so later refreshes of the roster can't change the person under the test.
    const auto host = room->roster().people[0];
    const auto self = room->roster().people[1];
    ASSERT_TRUE(self.isMe);
    room->stepPersonVolume(self, 10);
    EXPECT_EQ(announcer.lastText(), "That's you");
    // A step of 10 takes the host from 100% to 110%. The row names the volume only now that it
    // differs from the usual 100%; before, it ended at "Muted".
    room->stepPersonVolume(host, 10);
    EXPECT_EQ(announcer.lastText(), "River Okafor, 110%");
    EXPECT_EQ(utf8(room->roster().text(0)), "River Okafor, Host, Muted, volume 110%");
    room->peopleList()->select(1);
    room->refresh();
    EXPECT_FALSE(room->personStrip().slider()->IsEnabled()) << "my own volume is not mine to set";
    EXPECT_EQ(utf8(room->personStrip().nameLabel()->GetLabel()), "Mina Castellanos (you)");

    room->toggleMixer(true, false);
    const auto mic = room->mixerSource().rows.at(0);
    room->removeSource(mic);
    EXPECT_EQ(announcer.lastText(), "The microphone stays in the mixer");
    // A request beyond the range is cut to its end: 250 becomes 200, and the announcement gives
    // the value actually set.
    room->setGain(mic, 250);
    EXPECT_EQ(announcer.lastText(), "Microphone, 200%");
    room->addApp();
    EXPECT_EQ(announcer.lastText(), kNoAppCapture);
    room->addDevice();
    EXPECT_EQ(announcer.lastText().rfind("Added Desk mic", 0), 0u) << announcer.lastText();
    ASSERT_EQ(room->mixerSource().count(), 2u);
    // The new strip is selected by its key, so the next keyboard command acts on the device just
    // added.
    EXPECT_EQ(room->mixerList()->selectedKey(), "source:Desk mic");
    room->addDevice();
    EXPECT_EQ(announcer.lastText(), "Desk mic is already in the mixer");

    // A check of the microphone from the audience opens its own capture; a second request waits.
    room->checkLevel(room->mixerSource().rows.at(0));
    EXPECT_EQ(announcer.lastText(), "Listening. Say something.");
    EXPECT_TRUE(room->checking());
    const auto said = announcer.spoken.size();
    room->checkLevel(room->mixerSource().rows.at(0));
    EXPECT_EQ(announcer.spoken.size(), said);
    // The view's timer handler is called directly, so the check finishes without waiting for real
    // ticks.
    for (int tick = 0; tick < 15; ++tick)
        room->onTimer();
    EXPECT_FALSE(room->checking());
    EXPECT_EQ(announcer.lastText(), "Very quiet or no input");

    room->toggleMixer(false, true);
    EXPECT_EQ(announcer.lastText(), "Mixer hidden");
    EXPECT_FALSE(room->mixerList()->window()->IsShown());
}

// The same setup with the host as the client. SetUp takes both the token and the identity from
// this one name, so the session has the host's rights.
class HangoutGuiAsHost : public HangoutGui {
protected:
    std::string clientUser() const override { return "river"; }
};

// The click is handled before this returns, so the caller can look at the dialog's answer on the
// next line.
void pressOk(wxDialog& dialog) {
    auto* ok = dialog.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
    press.SetEventObject(ok);
    ok->ProcessWindowEvent(press);
}

TEST_F(HangoutGuiAsHost, TheHostEditsTheHangoutWithinTheFormsLimits) {
    session->join(kRoom, "Book club");
    // The form is filled from the session, so the description must have arrived as well as the
    // right to edit; otherwise the box would open empty.
    ASSERT_TRUE(test::pumpUntil([&] { return session->isModerator() && !session->description().empty(); }));
    std::size_t descriptionLength = 0;
    bool refusedEmptyTitle = false;
    hangoutDialogHook() = [&](kit::FormDialog& dialog) {
        // All the steps run while the dialog is modal, within the call to editHangout() below, so
        // the locals they refer to are still alive.
        dialog.CallAfter([&] {
            auto* title = dynamic_cast<wxTextCtrl*>(dialog.FindWindow("title"));
            auto* description = dynamic_cast<wxTextCtrl*>(dialog.FindWindow("description"));
            ASSERT_TRUE(title && description);
            EXPECT_EQ(utf8(title->GetValue()), "Book club");
            // GTK keeps no limit on a multi-line box; the form does.
            description->SetValue(wxString('x', 2100));
            // Read right after 2100 characters were set, and expected to be 2000: the form cuts
            // the text as it changes, not only when OK is pressed.
            descriptionLength = description->GetValue().length();
            // A title of spaces must be refused with the dialog left open, because the second
            // press of OK needs it. The announcement is compared at once, before a later one can
            // replace it.
            title->SetValue("   ");
            pressOk(dialog);
            refusedEmptyTitle = announcer.lastText() == "A title is required.";
            // The spaces around this title are expected to be gone once it has been saved.
            title->SetValue("  Reading group  ");
            description->SetValue("Chapters four to six.");
            pressOk(dialog);
        });
    };
    editHangout(frame, context);
    EXPECT_EQ(descriptionLength, 2000u);
    EXPECT_TRUE(refusedEmptyTitle);
    EXPECT_TRUE(spoken("Hangout updated"));
    EXPECT_EQ(session->title(), "Reading group");
    EXPECT_EQ(session->description(), "Chapters four to six.");
}

TEST_F(HangoutGuiAsHost, TheHostsOwnTableIsAddedSilentlyAndASecondGameIsRefused) {
    session->join(kRoom, "Book club");
    auto* view = new HangoutView(context.stack, context, *session);
    view->init();
    context.stack->reset(view);
    // Both are awaited, since the table and the host's role arrive on their own. Starting a game
    // before the role is known would test the refusal meant for ordinary members.
    ASSERT_TRUE(test::pumpUntil([&] { return view->hasTable() && session->canManageRoles(); }));
    for (const auto& s : announcer.spoken)
        EXPECT_EQ(s.text.find("table. It's on the Table tab."), std::string::npos) << s.text;
    // The request is refused because a table exists, and the view goes to that table instead of
    // leaving the host on the Room page.
    view->startGame();
    EXPECT_TRUE(spoken("This hangout already has a Noughts and Crosses table."));
    EXPECT_TRUE(view->tableShown());
}

/// The member's rooms close behind a leave, as the program's do.
class HangoutGuiClosingBehind : public HangoutGui {
protected:
    // A room's destruction doesn't wait for its close at all, so the leave returns while the room
    // is still going. That gap is what the tests of this class look into.
    std::chrono::milliseconds roomCloseWait() const override { return 0ms; }

    /// As the media server tells the service that a member left the room.
    static void tellLeave(int port, const fakeservice::MediaKeys& keys, const std::string& identity) {
        // The signature is made over this exact text, so the string signed and the string sent
        // must be the same one and not two separate dumps.
        const auto body =
            json{{"event", "participant_left"},
                 {"room", {{"name", kRoom}}},
                 {"participant", {{"identity", identity}, {"disconnectReason", "CLIENT_INITIATED"}}}}
                .dump();
        httplib::Client media("127.0.0.1", port);
        const auto signature = fakeservice::mediaWebhookToken(keys, body, std::chrono::system_clock::now());
        media.Post(fakeservice::kMediaWebhookPath, {{"Authorization", "Bearer " + signature}}, body,
                   "application/json");
    }
};

// The media server tells the service of a leave once the room has gone, a moment after the member
// left: the list, built at the leave as the main window builds it, shows and says the counts without
// the member from its first rows.
TEST_F(HangoutGuiClosingBehind, AfterALeaveTheListNoLongerCountsTheMember) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    // The test stands in for the media server: a room that leaves is told to the service, after a
    // hold that lets the test look at the list meanwhile.
    struct Hold {
        // A latch that opens once: on is read and changed only under the mutex, and after
        // release() it stays open, so a wait that starts late returns immediately.
        std::mutex mutex;
        std::condition_variable released;
        bool on = true;
        void release() {
            {
                std::lock_guard lock(mutex);
                on = false;
            }
            released.notify_all();
        }
    };
    // Shared with the departure callback, which may still be using it when the test body ends.
    auto hold = std::make_shared<Hold>();
    // The callback takes copies of the id, port and keys instead of the fixture, as it may run on
    // another thread and at a moment the test doesn't choose.
    backend->space(kRoomMedia)
        ->onDeparture([hold, id = me.id, port = service->ports().api, keys = service->mediaKeys()](
                          const std::string& identity, rtc::DisconnectReason reason) {
            // Other people's departures and other reasons are let through unreported, so the
            // service hears of exactly the leave under test.
            if (identity != id || reason != rtc::DisconnectReason::ClientInitiated)
                return;
            {
                std::unique_lock lock(hold->mutex);
                // The predicate covers a release that came before the wait began. The limit of 20
                // s keeps a failed test from hanging for good, and the lock ends with its block,
                // before the request is sent.
                hold->released.wait_for(lock, 20s, [&] { return !hold->on; });
            }
            tellLeave(port, keys, identity);
        });
    // Cleans up on each way out, including a failed assertion. The hold is released before the
    // callback is removed, so that a departure already waiting can finish rather than sit out its
    // limit.
    struct Unhook {
        std::shared_ptr<rtc::LoopbackSpace> space;
        std::shared_ptr<Hold> hold;
        ~Unhook() {
            hold->release();
            space->onDeparture(nullptr);
        }
    } unhook{backend->space(kRoomMedia), hold};

    // As the main window: the hangout's page once joined, a fresh list when the member has left, and
    // the session ticked every 250 ms.
    HangoutsView* list = nullptr;
    HangoutView* hangoutPage = nullptr;
    int listsShown = 0;
    const auto showList = [&] {
        ++listsShown;
        list = new HangoutsView(context.stack, context, [&](const std::string& id, const std::string& title) {
            session->join(id, title);
            // A join that didn't start leaves the session idle; there is no hangout to show then,
            // so the list stays.
            if (session->state() == hangout::HangoutState::Idle)
                return;
            hangoutPage = new HangoutView(context.stack, context, *session);
            hangoutPage->init();
            context.stack->reset(hangoutPage);
        });
        list->init();
        context.stack->reset(list);
    };
    // The new list is built inside the signal for leaving, which is the earliest moment at which
    // it could read counts that still include the member.
    auto leftConnection = session->left.connect([&](const std::string&) { showList(); });
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { session->tick(); });
    // A wxTimer only fires while events are processed, so the session moves on during the calls to
    // pumpUntil.
    ticks.Start(250);

    showList();
    ASSERT_TRUE(test::pumpUntil([&] { return list->source().count() == 2; })) << utf8(list->statusText());
    EXPECT_NE(utf8(list->source().text(0)).find(", 1 on stage, 0 in audience"), std::string::npos);
    // Enter on the row joins.
    list->list()->onActivate(0);
    ASSERT_NE(hangoutPage, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return session->state() == hangout::HangoutState::Connected; }));

    auto* leave = hangoutPage->room()->leaveButton();
    wxCommandEvent press(wxEVT_BUTTON, leave->GetId());
    press.SetEventObject(leave);
    // Leaving is synchronous as far as the session goes: it is idle and the second list is already
    // there when the click returns. Only the room's closing goes on behind.
    leave->ProcessWindowEvent(press);
    ASSERT_EQ(session->state(), hangout::HangoutState::Idle);
    ASSERT_EQ(listsShown, 2) << "a fresh list replaces the hangout's page";

    // The room is still closing: rows read now would count the member.
    std::string firstRow;
    // Keeps the first row that ever appears and never overwrites it, so a wrong count shown for a
    // moment and then corrected would still be caught.
    const auto rowsShown = [&] {
        if (firstRow.empty() && list->source().count() > 0)
            firstRow = utf8(list->source().text(0));
        return !firstRow.empty();
    };
    // The result is ignored on purpose. The list may well show nothing yet; this second only gives
    // it the chance to show a wrong count while the service hasn't been told.
    test::pumpUntil(rowsShown, 1s);
    hold->release();
    ASSERT_TRUE(test::pumpUntil(rowsShown)) << utf8(list->statusText());
    // The host alone remains: one on stage and nobody in the audience. With the member still
    // counted, the audience would be 1.
    EXPECT_NE(firstRow.find(", 1 on stage, 0 in audience"), std::string::npos)
        << "the first row the list showed and said: " << firstRow;
    ASSERT_TRUE(test::pumpUntil([&] {
        return utf8(list->source().text(0)).find(", 1 on stage, 0 in audience") != std::string::npos;
    })) << utf8(list->source().text(0));
    EXPECT_EQ(list->list()->selection(), std::optional<std::size_t>(0)) << "the member arrives on the row";
    ticks.Stop();
}

// The room has closed, but the media server tells the service of the leave only after the list has
// read the counts: the list reads them once more a moment later, and no longer counts the member.
TEST_F(HangoutGuiClosingBehind, AListReadBeforeTheServiceHeardOfTheLeaveReadsAgain) {
    ASSERT_NO_FATAL_FAILURE(enter(river, "River Okafor"));
    std::vector<feedtest::ManualTimer*> timers;
    // The timers are made by hand from here on, so the list's second reading happens when the test
    // says so. TearDown empties the seams again.
    hangoutRoomSeams().timers = feedtest::manualTimers(timers);
    HangoutsView* list = nullptr;
    std::size_t listTimersFrom = 0;
    auto leftConnection = session->left.connect([&](const std::string&) {
        // Timers up to this index were made before the leave and belong to other views.
        // Remembering the count lets the test expire only those made since.
        listTimersFrom = timers.size();
        list = new HangoutsView(context.stack, context, [](const std::string&, const std::string&) {});
        list->init();
        context.stack->reset(list);
    });
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { session->tick(); });
    ticks.Start(250);

    session->join(kRoom, "Book club");
    ASSERT_TRUE(test::pumpUntil([&] { return session->state() == hangout::HangoutState::Connected; }));
    session->leave();
    // The signal has run within leave(), so the list must exist already.
    ASSERT_NE(list, nullptr);
    const auto row = [&] {
        return list->source().count() > 0 ? utf8(list->source().text(0)) : std::string();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return !row().empty(); })) << utf8(list->statusText());
    // This is the situation under test: the service hasn't been told, so it still counts the
    // member in the audience. Without the stale count, the later check would pass without a second
    // reading.
    ASSERT_NE(row().find(", 1 on stage, 1 in audience"), std::string::npos) << row();

    // The service is told directly, as no departure callback is set in this test. The call returns
    // after the service has answered, so the reading that follows can find the new count.
    tellLeave(service->ports().api, service->mediaKeys(), me.id);
    // Only a running timer is expired, as a stopped one would not have fired in real use either.
    for (std::size_t i = listTimersFrom; i < timers.size(); ++i)
        if (timers[i]->isRunning)
            timers[i]->expire();
    // Expiring the timer only starts the reading; the answer comes back through the event loop.
    EXPECT_TRUE(test::pumpUntil([&] {
        return row().find(", 1 on stage, 0 in audience") != std::string::npos;
    })) << row();
    ticks.Stop();
}

} // namespace
} // namespace sonvela::ui
