// The Home feeds against the local service under Xvfb: the seeded voxlets with their exact row
// texts, a new voxlet arriving live at the top, paging with Load more, the order flip, the stored
// feed choice, and a reload answered with nothing. Timers are manual, so the 1 s merge delay and the
// 180 s poll take no real time.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "audio/content_player.h"
#include "context/app_context.h"
#include "fakeservice/fake_service.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "seeded_service.h"
#include "support/stand_in_services.h"
#include "support/steered_transport.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/feeds/feed_view.h"
#include "ui/feeds/home_feeds.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <map>

namespace sonvela::ui {
namespace {

using feedtest::ManualTimer;
using nlohmann::json;

// A member who is signed in as far as the realtime connection is concerned, unless a test says
// otherwise.
class SignedInSource final : public realtime::SignInSource {
public:
    // Reads the plain field, so the answer follows a direct write to state as well as a call to
    // set. FeedGuiLateSignIn writes the field before the realtime service exists, when there is no
    // listener to tell.
    realtime::SignInState signInState() const override { return state; }
    Connection watchSignIn(std::function<void(realtime::SignInState)> listener) override {
        return changes.connect(std::move(listener));
    }
    // Answers at once, on the caller's stack, and ignores the requested duration. The token is
    // whatever SetUp took from the sign-in reply, so SetUp must fill it before the realtime
    // service asks.
    void accessToken(std::chrono::seconds, TokenDone done) override { done(token); }
    // Stores the state before emitting, so a listener that calls signInState from inside its
    // callback already sees the new value.
    void set(realtime::SignInState now) {
        state = now;
        changes.emit(now);
    }
    realtime::SignInState state = realtime::SignInState::SignedIn;
    Signal<realtime::SignInState> changes;
    std::string token;
};

// Runs the real client, realtime service and playback controller against a local fake service with
// a real window. Work runs on the pool and its results come back through the wx event queue, so a
// test sees a change only after pumping events. The usual course of a test is showHome,
// waitForRows, then checks on the source, the status text and the announcer.
class FeedGui : public ::testing::Test {
protected:
    // Chosen once for the whole suite, before any test runs SetUp and uses the player.
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    void SetUp() override {
        fakeservice::SeedAccount account;
        // startSeededService reports trouble through fatal assertions. Those end only the function
        // they are in, so this wrapper is needed to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(servicetest::startSeededService(service, account, context));
        // The realtime side takes only a signed-in member's token: sign in with the seeded code.
        httplib::Client auth("127.0.0.1", service->ports().auth);
        auto session =
            auth.Post("/auth/v1/verify",
                      json{{"email", account.email}, {"token", account.code}, {"type", "email"}}.dump(),
                      "application/json");
        ASSERT_TRUE(session && session->status == 200);
        // A reply without the field leaves the token empty instead of throwing.
        signIn.token = json::parse(session->body).value("access_token", "");

        // The settings go to a file in this test's own temporary directory, so a stored feed
        // choice or order can't leak into another test or into a user's real settings.
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        // Set returns the object that was global before. It is kept so that TearDown can put it
        // back.
        previousConfig = wxConfigBase::Set(config);

        api = std::make_unique<api::ApiClient>(*pool, tokens, transport,
                                               api::ApiClient::Config{service->apiUrl(), "key", "client"});
        realtime::TransportOptions plain;
        // The option has to be set before makeBeastTransport receives the options below. The
        // service under test listens on this machine.
        plain.allowPlainLoopback = true;
        realtime::CentrifugeClient::Seams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        realtimeService = std::make_unique<realtime::RealtimeService>(*pool, signIn, service->realtimeUrl(),
                                                                      "0", std::move(seams));
        controller = std::make_unique<playback::PlaybackController>(*api, player, platform::systemClock());
        context.announcer = &announcer;
        context.api = api.get();
        context.realtime = realtimeService.get();
        context.playback = controller.get();
        // Must come after the real services are put into the context, because it fills only the
        // places that are still empty. It also has to come before any view is built from the
        // context.
        standIns.fill(context);

        frame = frametest::showFrame("feeds");
    }

    void TearDown() override {
        // The window goes first, because its views work through the raw pointers in the context
        // and those objects are taken down in the next steps.
        frametest::closeFrame(frame);
        api->shutdown();
        controller.reset();
        realtimeService.reset();
        pool.reset(); // joins the workers while the client and the transport still exist
        // A worker may have posted a result just before it was joined. Running those tasks here
        // means they still find the fixture's members and the service alive.
        test::pumpPending();
        service->stop();
        // Set hands back the global config it replaces, which is the one made in SetUp, so this
        // restores the earlier object and deletes the test's own in one step. The temporary
        // directory is a member and outlives this call.
        delete wxConfigBase::Set(previousConfig);
    }

    /// Makes the Home page the way the main window does and waits for its first page.
    FeedsView* showHome() {
        // Pointers from an earlier page in the same test must not be mixed with the new ones,
        // since newestTimer and pollTimer count from the end of the list.
        timers.clear();
        auto* home = new FeedsView(frame, context, feedtest::manualTimers(timers));
        home->init();
        // The sizer is made once per frame. A second Home page in the same test is added to the
        // one that is already there.
        if (!frame->GetSizer())
            frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(home, 1, wxEXPAND);
        frame->Layout();
        return home;
    }

    // Checks the loading flag as well as the count. After a reload the count may equal the old
    // one, for example 8 before and 8 after, and the count alone would let the test go on before
    // the reply came.
    bool waitForRows(FeedView* feed, std::size_t rows) {
        return test::pumpUntil([&] { return !feed->loading() && feed->source().count() == rows; });
    }

    // Relies on each feed making its timers in a fixed order, the merge delay first and the poll
    // last. The list grows when another feed is shown, so the last two entries belong to the feed
    // made last. With fewer than two timers there is no answer.
    ManualTimer* newestTimer() const { return timers.size() >= 2 ? timers[timers.size() - 2] : nullptr; }
    ManualTimer* pollTimer() const { return timers.empty() ? nullptr : timers.back(); }

    // Reads the texts through the source by row index, in the order the list shows them. They are
    // converted to UTF-8 so that they compare with the byte strings in the tests.
    std::vector<std::string> rowTexts(FeedView* feed) const {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < feed->source().count(); ++row)
            out.push_back(std::string(feed->source().text(row).utf8_str()));
        return out;
    }

    // Uses its own HTTP client, so neither the transport under test nor an answer steered into it
    // is involved. The ASSERT macros need a function that returns void, and a failure in here ends
    // only this helper.
    void post(const std::string& path, const json& body, int status = 201) {
        httplib::Client client("127.0.0.1", service->ports().api);
        auto reply = client.Post(path, body.dump(), "application/json");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, status) << reply->body;
    }

    // Searches depth first and returns the first match, or null. GetLabel keeps mnemonic marks, so
    // the label asked for has to be the full text as it was set on the button.
    static wxButton* button(wxWindow* parent, const wxString& label) {
        for (auto* child : parent->GetChildren()) {
            if (auto* found = dynamic_cast<wxButton*>(child); found && found->GetLabel() == label)
                return found;
            if (auto* found = button(child, label))
                return found;
        }
        return nullptr;
    }

    static void click(wxWindow* parent, const wxString& label) {
        auto* found = button(parent, label);
        ASSERT_NE(found, nullptr) << label;
        // The event is handled before click returns, with no mouse or focus involved. It is also
        // delivered to a disabled button, which lets a test check that the handler itself refuses.
        wxCommandEvent event(wxEVT_BUTTON, found->GetId());
        event.SetEventObject(found);
        found->ProcessWindowEvent(event);
    }

    test::TempDir dir;
    std::unique_ptr<fakeservice::FakeService> service;
    wxConfigBase* config = nullptr;
    wxConfigBase* previousConfig = nullptr;
    // Two workers run the requests. Completions are passed to the application's event queue and
    // run on the GUI thread, when the test pumps events.
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 2);
    sonvela::test::SteeredTransport transport; ///< the real one, which a test may answer for
    api::NoTokenSource tokens;
    SignedInSource signIn;
    a11y::RecordingAnnouncer announcer;
    audio::ContentPlayer player;
    std::unique_ptr<api::ApiClient> api;
    std::unique_ptr<realtime::RealtimeService> realtimeService;
    std::unique_ptr<playback::PlaybackController> controller;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    app::AppContext context;
    wxFrame* frame = nullptr;
    std::vector<ManualTimer*> timers;
};

TEST_F(FeedGui, HomeListsTheSeededVoxletsPagesAndTakesANewOneAtTheTop) {
    auto* home = showHome();
    FeedView* feed = home->current();
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->kind(), FeedKind::Latest) << "Latest without a stored choice";
    EXPECT_EQ(home->focusTarget(), feed->list()->window());

    // The local service serves pages of eight.
    ASSERT_TRUE(waitForRows(feed, 8)) << feed->statusText();
    const auto rows = rowTexts(feed);
    // The counts per reaction add up to the total before them: 2 and 4 make 6. The third row has a
    // single kind of reaction, so its 7 appears twice.
    EXPECT_EQ(rows[0], "River Okafor: Dawn on the canal, 1:34, 40 minutes ago, 2 comments, 6 reactions, "
                       "2 \xF0\x9F\x91\x8D, 4 \xE2\x9D\xA4\xEF\xB8\x8F");
    EXPECT_EQ(rows[2],
              "Jonas Berg: Valley forecast for Tuesday, 1:01, about 3 hours ago, 0 comments, 7 reactions, "
              "7 \xF0\x9F\x91\x8D");
    EXPECT_EQ(feed->statusText(), "8 voxlets, more available");
    EXPECT_TRUE(button(feed, "Load more")->IsEnabled());
    EXPECT_EQ(feed->list()->selection(), std::optional<std::size_t>(0));
    // Loading the first page is the expected result of opening Home, so only later changes are
    // spoken.
    EXPECT_TRUE(announcer.spoken.empty()) << "the first page is not announced";
    ASSERT_NE(pollTimer(), nullptr);
    EXPECT_EQ(pollTimer()->last, kFeedPollInterval);
    EXPECT_TRUE(pollTimer()->running());

    // The seed holds ten voxlets in this feed. The second page brings the remaining 2, which gives
    // 10 rows, and the text "more available" disappears.
    click(feed, "Load more");
    ASSERT_TRUE(waitForRows(feed, 10));
    EXPECT_EQ(feed->statusText(), "10 voxlets");
    EXPECT_EQ(announcer.lastText(), "2 more voxlets");
    // Only the beginning is compared, since rfind with position 0 matches nowhere but at the
    // start. The comment and reaction counts that follow are left open.
    EXPECT_EQ(rowTexts(feed)[9].rfind("Noor Haddad: Hello, this is my first voxlet, 0:29, 20 days ago", 0),
              0u);
    EXPECT_FALSE(feed->hasMore());
    EXPECT_FALSE(button(feed, "Load more")->IsEnabled()) << "nothing more is there";
    // The count is taken before the second click, so the check afterwards proves that this click
    // added no announcement.
    const auto spokenBefore = announcer.spoken.size();
    click(feed, "Load more");
    test::pumpPending();
    EXPECT_FALSE(feed->loading()) << "nothing more to ask for";
    EXPECT_EQ(announcer.spoken.size(), spokenBefore);

    // A new voxlet: the event starts the one-second delay, then one re-read merges it at the top.
    ASSERT_TRUE(servicetest::publicFeedLive(*service, *context.realtime));
    post("/dev/voxlets", {{"author", "mina"}, {"title", "Fresh from the park"}, {"public_id", "vx-park"}});
    ASSERT_TRUE(test::pumpUntil([&] { return newestTimer()->running(); })) << "the live event arrived";
    EXPECT_EQ(newestTimer()->last, kFeedNewestDelay);
    // Stands for the end of the delay. Nothing is re-read until the timer fires, so the eleventh
    // row can only come after this line.
    newestTimer()->expire();
    ASSERT_TRUE(waitForRows(feed, 11));
    EXPECT_EQ(rowTexts(feed)[0],
              "Mina Castellanos: Fresh from the park, 0:30, less than a minute ago, 0 comments, "
              "0 reactions");
    EXPECT_EQ(feed->statusText(), "11 voxlets");
    // The new voxlet pushes the selected one from row 0 to row 1. Comparing the key instead of the
    // row number shows that the selection moved along with it.
    EXPECT_EQ(feed->list()->selectedKey(), "vx-canal-dawn") << "the selection stays on its voxlet";
}

TEST_F(FeedGui, AReloadAnsweredWithAnEmptyBodyKeepsTheRowsAndSaysTheAnswerWasUnreadable) {
    auto* home = showHome();
    FeedView* feed = home->current();
    ASSERT_TRUE(waitForRows(feed, 8)) << feed->statusText();
    const auto shown = rowTexts(feed);
    const auto isFeed = [](const http::HttpRequest& r) {
        return r.method == "GET" && r.url.find("/feeds/") != std::string::npos;
    };
    // Returning nothing lets a request go on to the real service. Only feed reads get the prepared
    // answer, so other traffic during the reload is undisturbed.
    transport.steer([&](const http::HttpRequest& r) -> std::optional<Result<http::HttpResponse>> {
        if (!isFeed(r))
            return std::nullopt;
        // The status is a success on purpose: the failure has to come from reading the body and
        // not from the status code.
        return Result<http::HttpResponse>(http::HttpResponse{200, {}, "", r.url});
    });
    announcer.spoken.clear();
    feed->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return !feed->loading(); }));
    // Removes the prepared answer, so later requests reach the local service again.
    transport.steer({});
    EXPECT_EQ(rowTexts(feed), shown) << "an empty answer is no empty feed";
    EXPECT_EQ(std::string(feed->statusText().utf8_str()),
              "Couldn't load: The service sent an answer Sonvela can't read. Press Refresh to try again.");
    // The spoken text names the feed and leaves out the hint about Refresh, which only the status
    // text carries. Comparing the whole list also shows that the failure was spoken exactly once.
    EXPECT_EQ(announcer.texts(), std::vector<std::string>{
                                     "Couldn't load Latest: The service sent an answer Sonvela can't read"});
}

/// The same with the realtime side signed out until the test signs in.
class FeedGuiLateSignIn : public FeedGui {
protected:
    void SetUp() override {
        // Has to happen before the base SetUp, which builds the realtime service. That service
        // must find a signed-out member from the start.
        signIn.state = realtime::SignInState::SignedOut;
        FeedGui::SetUp();
    }
};

TEST_F(FeedGuiLateSignIn, AVoxletPublishedBeforeThePublicFeedIsConfirmedStillReachesTheTop) {
    // Home loads before the live connection is up; the voxlet's event goes to nobody, and no real
    // service replays it to a first subscription.
    auto* home = showHome();
    FeedView* feed = home->current();
    ASSERT_TRUE(waitForRows(feed, 8)) << feed->statusText();
    post("/dev/voxlets",
         {{"author", "mina"}, {"title", "Said while nobody listened"}, {"public_id", "vx-gap"}});

    signIn.set(realtime::SignInState::SignedIn);
    // Waits for 8 seeded rows plus the new one. The test expires no timer, so the ninth row has to
    // come from a read that the confirmed subscription causes.
    ASSERT_TRUE(test::pumpUntil([&] { return feed->source().count() == 9; })) << feed->statusText();
    EXPECT_EQ(feed->source().items.front().public_id, "vx-gap");
    EXPECT_FALSE(newestTimer()->running()) << "read when the channel was confirmed, not from an event";
}

TEST_F(FeedGui, TheOrderFlipsPerKindAndTheChoiceIsRemembered) {
    auto* home = showHome();
    FeedView* latest = home->current();
    ASSERT_TRUE(waitForRows(latest, 8));

    // The flip takes effect on the rows already loaded, before the call returns, so the checks
    // below need no pumping.
    latest->toggleOrder();
    EXPECT_EQ(announcer.lastText(), "Oldest first");
    EXPECT_EQ(latest->source().key(0), "vx-oud-scales") << "the oldest listed comes first";
    // The key must both exist and hold true: Read returns false when the entry is missing.
    bool stored = false;
    EXPECT_TRUE(config->Read("/Feeds/Reversed/Latest", &stored) && stored);

    home->feedChoiceChanged(1);
    FeedView* popular = home->current();
    ASSERT_NE(popular, latest);
    EXPECT_EQ(popular->kind(), FeedKind::Popular);
    EXPECT_NE(popular->GetContainingSizer(), nullptr) << "in the old feed's place";
    // Counts the feed views directly under Home without pumping events first. An old feed that was
    // only marked for later deletion would still be counted and give 2.
    int feeds = 0;
    for (auto* child : home->GetChildren())
        feeds += dynamic_cast<FeedView*>(child) != nullptr;
    EXPECT_EQ(feeds, 1) << "the old feed went at once";
    // The default of -1 is no valid choice, so a missing entry can't pass for a stored one.
    EXPECT_EQ(config->ReadLong("/Home/Feed", -1), 1);
    ASSERT_TRUE(waitForRows(popular, 8));
    EXPECT_EQ(popular->source().items.front().public_id, "vx-first-voxlet") << "most reactions first";
    popular->toggleOrder();
    EXPECT_EQ(announcer.lastText(), "Least popular first");
    // The feed already shows 8 rows, so the loading flag is the evidence that a request really
    // started.
    home->reload();
    EXPECT_TRUE(popular->loading()) << "the refresh command reloads the shown feed";
    ASSERT_TRUE(waitForRows(popular, 8));
    EXPECT_EQ(home->current(), popular);

    // A Home page made again opens on the stored choice; a guest's Following feed asks for nothing.
    frame->DestroyChildren();
    auto* again = showHome();
    ASSERT_NE(again->current(), nullptr);
    EXPECT_EQ(again->current()->kind(), FeedKind::Popular);
    again->feedChoiceChanged(0);
    EXPECT_EQ(again->current()->statusText(), "Sign in to see this. Use File, Sign in.");
    EXPECT_FALSE(again->current()->loading());
    // Even a poll that comes due must not make the signed-out feed send a request.
    pollTimer()->expire();
    EXPECT_FALSE(again->current()->loading());
}

TEST_F(FeedGui, StoredChoicesAreClampedToTheTable) {
    // The choice has four places, 0 to 3. A stored 7 is brought down to 3, which is Bubbles, and
    // -5 is brought up to 0, which is Following.
    const std::vector<std::pair<long, FeedKind>> cases{{7, FeedKind::Bubbles}, {-5, FeedKind::Following}};
    for (const auto& [stored, kind] : cases) {
        config->Write("/Home/Feed", stored);
        EXPECT_EQ(FeedsView::storedFeedIndex(), stored < 0 ? 0 : 3);
        // Removes the page of the previous case, so showHome builds a new one that reads the
        // stored value again.
        frame->DestroyChildren();
        auto* home = showHome();
        ASSERT_NE(home->current(), nullptr);
        EXPECT_EQ(home->current()->kind(), kind) << stored;
    }
}

} // namespace
} // namespace sonvela::ui
