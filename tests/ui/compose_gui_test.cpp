// The composer window against the local service under Xvfb: a take recorded on the manual
// microphone is uploaded through the loopback storage, published, reaches Home through its live
// event, and the window closes unasked; Escape with a take asks once and "Keep editing" keeps it.
// Names are read back through the accessible tree, and a picture of the composer is left in
// build/artifacts/.

#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "audio/content_player.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "fakeservice/fake_service.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "scoped_locale.h"
#include "seeded_service.h"
#include "support/screen_reader.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/worker_gate.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/compose/compose_frame.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/visibility_choices.h"
#include "ui/feeds/feed_view.h"
#include "ui/feeds/home_feeds.h"
#include "upload/uploader.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <wx/stattext.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>

namespace sonvela::ui {
namespace {

using feedtest::ManualTimer;
using nlohmann::json;

// Stands in for the account towards the realtime service: signed in from the start, with the
// access token handed over at once on the calling thread. The requested remaining lifetime is
// ignored. SetUp puts the real token in before the service is built.
class SignedInSource final : public realtime::SignInSource {
public:
    realtime::SignInState signInState() const override { return realtime::SignInState::SignedIn; }
    Connection watchSignIn(std::function<void(realtime::SignInState)> listener) override {
        return changes.connect(std::move(listener));
    }
    void accessToken(std::chrono::seconds, TokenDone done) override { done(token); }
    Signal<realtime::SignInState> changes;
    std::string token;
};

// The API client's counterpart to the source above. SetUp gives both the same token, so requests
// and the live connection belong to one member.
class FixedTokens final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override {
        done(token);
    }
    std::string token;
};

/// The shared HTTP layer with a note of every POST it carried (path and body), so a test can say
/// that nothing was sent. A test may also answer a request itself (`intercept`, on the worker that
/// sends it), or have the next upload slots refused.
class NotingTransport final : public http::HttpTransport {
public:
    using Intercept = std::function<std::optional<Result<http::HttpResponse>>(
        const std::string& method, const std::string& path, http::HttpTransport& real,
        const http::HttpRequest& request)>;

    // Runs on the workers that send. A POST is noted first, then a pending refusal is used up,
    // then the test's own answer is asked for, and only what is left goes to the real transport.
    // Refused and intercepted POSTs therefore count as sent, which the checks on the number of
    // requests rely on.
    Result<http::HttpResponse> perform(const http::HttpRequest& request) override {
        const auto at = request.url.find('/', request.url.find("//") + 2);
        std::string path = request.url.substr(at == std::string::npos ? 0 : at);
        path = path.substr(0, path.find('?'));
        // Copied under the lock and called outside it. An intercept may block for seconds at a
        // gate, and other workers, as well as the test's own calls to postsTo, have to get the
        // lock in the meantime.
        Intercept intercept;
        {
            std::lock_guard lock(m_mutex);
            if (request.method == "POST")
                m_posts.emplace_back(path, request.body);
            intercept = m_intercept;
        }
        // Each refusal uses up one of the count, so a count of 1 makes the next request for an
        // upload slot fail and lets the one after it through.
        if (request.method == "POST" && path == "/uploads/audio/create" && refuseCreates.load() > 0) {
            --refuseCreates;
            return http::HttpResponse{400, {}, R"({"success":false,"message":"The storage is full"})", {}};
        }
        if (intercept)
            if (auto answer = intercept(request.method, path, m_real, request))
                return std::move(*answer);
        return m_real.perform(request);
    }
    // May be called while requests are under way. A request that has already copied the former
    // intercept finishes with that one, so whatever the function captures must live that long.
    void setIntercept(Intercept intercept) {
        std::lock_guard lock(m_mutex);
        m_intercept = std::move(intercept);
    }
    std::atomic<int> refuseCreates{0};
    /// The bodies of the POSTs to that path, in order.
    std::vector<std::string> postsTo(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& [p, body] : m_posts)
            if (p == path)
                out.push_back(body);
        return out;
    }

private:
    http::CurlTransport m_real;
    // Guards m_posts and m_intercept, which the workers and the test's thread share. It is mutable
    // so that postsTo can lock it while being const.
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_posts;
    Intercept m_intercept;
};

class ComposeGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sv_audio_set_backend("manual");
        // Toolkit messages go to the test's output, never to a message box that waits for a person.
        delete wxLog::SetActiveTarget(new wxLogStderr());
    }

    // Order matters here: the service has to run before its ports and addresses can be asked for,
    // the token must be there before the clients that use it, and the context is filled before the
    // first window is built from it.
    void SetUp() override {
        const char* mics[] = {"Built-in"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, mics, 1);
        fakeservice::SeedAccount account;
        ASSERT_NO_FATAL_FAILURE(servicetest::startSeededService(service, account, context));
        // Signs the seeded member in with the e-mail code, as the account service expects it, to
        // get a token that the API and the live connection both accept.
        httplib::Client auth("127.0.0.1", service->ports().auth);
        auto session =
            auth.Post("/auth/v1/verify",
                      json{{"email", account.email}, {"token", account.code}, {"type", "email"}}.dump(),
                      "application/json");
        ASSERT_TRUE(session && session->status == 200);
        signIn.token = tokens.token = json::parse(session->body).value("access_token", "");

        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        // The former configuration is remembered, so that TearDown can put it back and delete the
        // temporary one.
        previousConfig = wxConfigBase::Set(config);

        api = std::make_unique<api::ApiClient>(*pool, tokens, transport,
                                               api::ApiClient::Config{service->apiUrl(), "key", "client"});
        upload::Uploader::Config uploads;
        uploads.allowLoopbackHttp = true;
        uploads.timing.firstPoll = std::chrono::milliseconds(20);
        uploader = std::make_unique<upload::Uploader>(*pool, *api, transport, uploads);
        realtime::TransportOptions plain;
        // The local service speaks without TLS. The live connection has to be told to accept that,
        // just as the uploader is above.
        plain.allowPlainLoopback = true;
        realtime::CentrifugeClient::Seams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        realtimeService = std::make_unique<realtime::RealtimeService>(*pool, signIn, service->realtimeUrl(),
                                                                      "0", std::move(seams));
        controller = std::make_unique<playback::PlaybackController>(*api, player, platform::systemClock());
        context.announcer = &announcer;
        context.api = api.get();
        context.uploader = uploader.get();
        context.realtime = realtimeService.get();
        context.playback = controller.get();
        standIns.fill(context);
        frame = frametest::showFrame("home");
    }

    // Takes things down from the user's end: no more intercepts, then the windows, then the
    // clients, then the pool, and the service last. Events are pumped after the pool has gone,
    // because its workers may already have queued results for this thread, and those must run
    // while the fixture's members still exist.
    void TearDown() override {
        // First of all, since intercepts refer to variables of a test body that has already ended.
        // A request sent from here on goes to the real transport.
        transport.setIntercept(nullptr);
        if (composer)
            composer->Destroy();
        test::pumpPending();
        frametest::closeFrame(frame);
        api->shutdown();
        uploader->stop();
        controller.reset();
        realtimeService.reset();
        pool.reset();
        test::pumpPending();
        service->stop();
        // Set returns the configuration that was active until now, which is the test's own, and
        // that one is deleted.
        delete wxConfigBase::Set(previousConfig);
        // A microphone closes on its owner's thread after its take has gone; the next test finds
        // none of this one's.
        test::pumpUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; });
    }

    // Puts the Home feeds into the frame with manual timers. The old list is cleared, so the
    // timers found later belong to this Home.
    FeedsView* showHome() {
        timers.clear();
        auto* home = new FeedsView(frame, context, feedtest::manualTimers(timers));
        home->init();
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(home, 1, wxEXPAND);
        frame->Layout();
        return home;
    }

    // Opens the window and waits until it is on the screen. The discard question is replaced
    // before anything can ask it, so no message box waits for a person; the text is noted and
    // `answer` is returned, which is false, "Keep editing", unless a test changes it.
    ComposeView& openComposer() {
        composer = new ComposeFrame(frame, context, [this] { ++helps; });
        composer->view().ask = [this](const kit::QuestionOptions& question) {
            questions.push_back(std::string(question.message.utf8_str()));
            return answer;
        };
        composer->Show();
        test::pumpUntil([this] { return composer->IsShownOnScreen(); });
        return composer->view();
    }

    /// The window went: its deletion waits for idle time, which the pump does not give by itself.
    bool closed() {
        return test::pumpUntil([&] {
            wxTheApp->ProcessIdle();
            return !composer;
        });
    }

    // Finds a control by its window name in the current composer. The result is null both when
    // there is none and when it is of another type, so a test that changes a control's kind shows
    // up as a missing one.
    template <typename T> T* control(const std::string& name) {
        return dynamic_cast<T*>(composer->FindWindow(name));
    }

    // Sends the click event straight to the button, without pointer or focus. That reaches a
    // hidden button as well, so tests that care whether a button is offered check shown()
    // separately.
    void press(const std::string& name) {
        auto* button = control<wxButton>(name);
        ASSERT_NE(button, nullptr) << name;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    /// Picks the audio source as a person would in the "Audio from" choice.
    void chooseSource(int index) {
        auto* source = control<wxChoice>("source");
        ASSERT_NE(source, nullptr);
        // Changing the selection from code sends no event, so the composer would not notice. The
        // event below tells it, with the index it would carry after a real choice.
        source->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, source->GetId());
        event.SetInt(index);
        event.SetEventObject(source);
        source->ProcessWindowEvent(event);
    }

    std::string status() { return std::string(composer->view().statusText().utf8_str()); }
    std::string text(const std::string& name) {
        auto* box = control<wxTextCtrl>(name);
        // A missing box gives a text that names it, so a failed comparison says which control was
        // not found instead of showing an empty string.
        return box ? std::string(box->GetValue().utf8_str()) : std::string("<no " + name + ">");
    }
    bool spoke(const std::string& sentence) const {
        for (const auto& s : announcer.spoken)
            if (s.text == sentence)
                return true;
        return false;
    }
    std::size_t posts(const std::string& path) const { return transport.postsTo(path).size(); }

    /// Records `seconds` on the manual microphone, stops, and waits for the take to be uploaded.
    void recordAndUpload(double seconds) {
        // The first press starts the take and the second ends it, after which the upload starts by
        // itself. The path is checked in between, so a recording that did not start fails here
        // with the status text and not later in the wait.
        press("record");
        ASSERT_FALSE(composer->view().takePath().empty()) << status();
        speak(seconds);
        press("record");
        ASSERT_TRUE(test::pumpUntil([&] { return status() == "Ready to publish"; })) << status();
    }
    bool shown(const std::string& name) {
        auto* window = composer->FindWindow(name);
        return window && window->IsShown();
    }

    static void speak(double seconds) {
        // The microphone opens and starts on its owner's thread, after the recording has started.
        EXPECT_TRUE(test::pumpUntil(
            [] { return sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_CAPTURE)) != 0; }));
        SvAudioDevice* mic = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
        ASSERT_NE(mic, nullptr);
        std::vector<float> block(480, 0.2f);
        // 100 blocks make a second, so 3.0 becomes 300 blocks or 144,000 samples. The product is
        // cut to a whole number, so lengths finer than 10 ms are lost.
        for (int b = 0; b < int(seconds * 100); ++b)
            ASSERT_EQ(sv_audio_manual_push(mic, block.data(), 480), SV_AUDIO_OK);
    }

    /// Where the picture goes: build/artifacts beside the test binaries.
    static std::filesystem::path artifacts() { return std::filesystem::path(test::artifactsDir()); }

    // Copies the window's part of the screen, so the picture shows what is really drawn there,
    // including a window that might cover it; raising the composer first is meant to prevent that.
    void picture(const std::string& name) {
        composer->Raise();
        composer->Update();
        test::pumpPending();
        const wxRect area = composer->GetScreenRect();
        wxScreenDC screen;
        wxBitmap shot(area.width, area.height);
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
        // Takes the bitmap out of the drawing context before it is converted, as wxWidgets
        // requires for a bitmap that is still selected.
        memory.SelectObject(wxNullBitmap);
        std::filesystem::create_directories(artifacts());
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        shot.ConvertToImage().SaveFile(wxString::FromUTF8((artifacts() / name).string()), wxBITMAP_TYPE_PNG);
    }

    test::TempDir dir;
    std::unique_ptr<fakeservice::FakeService> service;
    wxConfigBase* config = nullptr;
    wxConfigBase* previousConfig = nullptr;
    // Results come back through CallAfter, so they are handled on the main thread and only while a
    // test handles events. That is why the tests can check the state between a press and the next
    // pump without a race.
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 3);
    NotingTransport transport;
    FixedTokens tokens;
    SignedInSource signIn;
    a11y::RecordingAnnouncer announcer;
    audio::ContentPlayer player;
    std::unique_ptr<api::ApiClient> api;
    std::unique_ptr<upload::Uploader> uploader;
    std::unique_ptr<realtime::RealtimeService> realtimeService;
    std::unique_ptr<playback::PlaybackController> controller;
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    wxFrame* frame = nullptr;
    // A weak reference: it turns null when the window is destroyed. closed() waits for just that,
    // and TearDown uses it to tell whether there is still a window to destroy.
    wxWeakRef<ComposeFrame> composer;
    std::vector<ManualTimer*> timers;
    std::vector<std::string> questions;
    bool answer = false;
    int helps = 0;
};

TEST_F(ComposeGui, ARecordedTakeIsPublishedAndReachesHome) {
    auto* home = showHome();
    FeedView* feed = home->current();
    // Home has to be filled before anything is published, so that the new voxlet can only get to
    // the top through the live event and not through the first load.
    ASSERT_TRUE(test::pumpUntil([&] { return !feed->loading() && feed->source().count() > 0; }));

    auto& view = openComposer();
    EXPECT_EQ(std::string(composer->GetTitle().utf8_str()), "New voxlet");
    EXPECT_EQ(composer->GetName(), "ComposeFrame");
    ASSERT_TRUE(test::pumpUntil([&] { return !view.targets().empty(); }));
    EXPECT_EQ(view.targets().front().key, "voxlets");
    EXPECT_EQ(a11y::accessibleName(control<wxTextCtrl>("audio_status")), "Audio");
    EXPECT_EQ(a11y::accessibleName(control<wxTextCtrl>("title")), "Title");
    EXPECT_EQ(a11y::accessibleName(control<wxChoice>("target")), "Post to");
    EXPECT_EQ(a11y::accessibleName(control<wxButton>("record")), "Record");
    // Reading from outside depends on the machine. The result is kept and asked again further
    // down, so the whole publishing test still runs where the tree can't be read.
    const bool readable = test::accessibleTreeReadable();
    if (readable) {
        // Read as a screen reader reads them, from outside the program.
        const std::string tree = test::readAccessibleTree();
        for (const char* node : {"[push button] 'Record'", "[push button] 'Publish'", "'Audio'", "'Title'",
                                 "'Post to'", "'Audio from'"})
            EXPECT_NE(tree.find(node), std::string::npos) << node << "\n" << tree;
    }

    press("record");
    ASSERT_FALSE(view.takePath().empty()) << std::string(view.statusText().utf8_str());
    EXPECT_EQ(a11y::accessibleName(control<wxButton>("record")), "Stop");
    if (readable) {
        const std::string tree = test::readAccessibleTree();
        EXPECT_NE(tree.find("[push button] 'Stop'"), std::string::npos) << tree;
    }
    speak(3.0);
    press("record");
    ASSERT_TRUE(test::pumpUntil([&] { return view.statusText() == "Ready to publish"; }))
        << std::string(view.statusText().utf8_str());
    EXPECT_TRUE(view.audioFileId().has_value());
    // A copy, since the view is gone by the time the file's removal is checked.
    const auto take = view.takePath();
    EXPECT_TRUE(std::filesystem::exists(take));

    control<wxTextCtrl>("title")->ChangeValue("Three seconds of morning");
    picture("composer.png");
    // Waited for before publishing, because Home is to hear of the new voxlet through its live
    // event, and that needs the public feed's subscription to stand first.
    ASSERT_TRUE(servicetest::publicFeedLive(*service, *context.realtime));
    press("publish");
    ASSERT_TRUE(closed()) << "the window closes after publishing";
    EXPECT_TRUE(questions.empty()) << "no discard question after a publish";
    EXPECT_FALSE(std::filesystem::exists(take));

    // The event does not reload the feed at once but starts a timer of Home, here the last but one
    // it made. Its running shows that the event arrived, and expire() below takes the place of the
    // delay.
    ASSERT_TRUE(test::pumpUntil([&] { return timers.size() >= 2 && timers[timers.size() - 2]->running(); }))
        << "the voxlet.new event reached Home";
    timers[timers.size() - 2]->expire();
    ASSERT_TRUE(test::pumpUntil([&] {
        return feed->source().count() > 0 &&
               std::string(feed->source().text(0).utf8_str()).find("Three seconds of morning") !=
                   std::string::npos;
    }));
}

// The first question is answered with Keep editing while the microphone still runs: the window,
// the file and the recording must all go on. The second is answered with Discard, which closes the
// window and deletes the file.
TEST_F(ComposeGui, EscapeWithATakeAsksOnceAndKeepEditingKeepsIt) {
    auto& view = openComposer();
    press("record");
    speak(1.0);
    ASSERT_FALSE(view.takePath().empty());
    const auto take = view.takePath();

    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(&view);
    view.ProcessWindowEvent(escape);
    test::pumpPending();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Discard this voxlet? The audio and what you typed will be lost.");
    ASSERT_TRUE(composer) << "Keep editing keeps the window";
    EXPECT_EQ(view.takePath(), take);
    EXPECT_EQ(a11y::accessibleName(control<wxButton>("record")), "Stop") << "the take goes on recording";

    answer = true;
    // Closing the window leads to the same question as Escape does. The second entry in
    // `questions` shows that it was asked again and that the first answer was not remembered.
    composer->Close();
    ASSERT_TRUE(closed());
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(take));
}

// A close that can't be refused (the program asked to end, a sign-out) keeps the voxlet for the next
// composer instead of throwing its take and title away, and the next composer publishes it.
TEST_F(ComposeGui, AVoxletClosedWithoutTheMembersSayIsKeptForTheNextComposer) {
    auto* view = &openComposer();
    ASSERT_NO_FATAL_FAILURE(recordAndUpload(3.0));
    const auto take = view->takePath();
    // Remembered so that the next composer can be checked to show the same uploaded file, and not
    // one it has uploaded again.
    const auto audio = view->audioFileId();
    control<wxTextCtrl>("title")->ChangeValue("Cut off by the log-out");
    // What the member chose for it, unlike the defaults, goes with it.
    ASSERT_TRUE(test::pumpUntil([&] { return !view->targets().empty(); }));
    std::string zone;
    // No break on purpose: each zone replaces the one before, so the last one stays selected. If
    // the choice were lost on the way, the default would be published and the comparison with
    // `zone` would fail.
    for (std::size_t i = 0; i < view->targets().size(); ++i)
        if (!view->targets()[i].isBubble) {
            zone = view->targets()[i].key; // the last zone listed, not the first one chosen by default
            control<wxChoice>("target")->SetSelection(int(i));
        }
    // These controls are set from code, which sends no events, so the composer has to read them
    // when it closes for the choices to be kept.
    control<wxChoice>("visibility")->SetSelection(findVisibility("private"));
    control<wxCheckBox>("explicit")->SetValue(true);
    control<wxCheckBox>("ai")->SetValue(true);
    // True means that the window can't refuse to close. There is no point in asking then, so the
    // voxlet is kept instead.
    composer->Close(true);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(questions.empty()) << "a close that can't be refused asks nothing";
    ASSERT_TRUE(std::filesystem::exists(take)) << "the take was thrown away";
    EXPECT_EQ(app::KeptTakes::of(context).voxlets(), 1u);

    view = &openComposer();
    EXPECT_EQ(text("title"), "Cut off by the log-out");
    EXPECT_EQ(view->takePath(), take);
    EXPECT_EQ(view->audioFileId(), audio) << "the service holds its audio already";
    EXPECT_EQ(status(), "Ready to publish");
    EXPECT_TRUE(spoke("Your voxlet from last time is back."));
    EXPECT_EQ(app::KeptTakes::of(context).voxlets(), 1u)
        << "kept while the composer holds it: a crash loses none";
    const auto& records = app::KeptTakes::of(context).records();
    ASSERT_EQ(records.size(), 1u);
    // The owner is taken from the record itself, so that the claim below fails because the voxlet
    // is already held and not because the owner is a different one.
    const auto owner = std::get<app::KeptVoxlet>(records.begin()->second).owner;
    EXPECT_FALSE(app::KeptTakes::of(context).claimVoxlet(owner).has_value())
        << "no second composer takes it up";
    // The saved zone can only be selected again when the list of destinations is there, so
    // publishing waits for it.
    ASSERT_TRUE(test::pumpUntil([&] { return !view->targets().empty(); }));
    press("publish");
    ASSERT_TRUE(closed()) << "the window closes after publishing";
    ASSERT_EQ(posts("/voxlets"), 1u);
    // The request's own body is checked, which shows that the four choices went out with the
    // voxlet and were not merely displayed.
    const auto body = nlohmann::json::parse(transport.postsTo("/voxlets")[0]);
    EXPECT_EQ(body.value("visibility", ""), "private") << body.dump();
    EXPECT_EQ(body.value("zone_slug", ""), zone);
    EXPECT_EQ(body.value("is_explicit", false), true);
    EXPECT_EQ(body.value("is_ai", false), true);
    EXPECT_FALSE(std::filesystem::exists(take));
    EXPECT_EQ(app::KeptTakes::of(context).voxlets(), 0u);
}

// While a publish is out the question says it will go out, and closing leaves it going: its outcome is
// still said, and a publish that fails after the window has gone keeps the voxlet.
TEST_F(ComposeGui, ClosingWhileItPublishesSaysItWillGoOutAndHearsHowItEnded) {
    // The failing round has to be the second one. It leaves a kept voxlet behind, and the next
    // composer would open with that instead of being empty.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the publish fails" : "the publish goes out");
        announcer.spoken.clear();
        questions.clear();
        auto& view = openComposer();
        ASSERT_NO_FATAL_FAILURE(recordAndUpload(3.0));
        const auto take = view.takePath();
        control<wxTextCtrl>("title")->ChangeValue(fails ? "Refused on the way" : "Goes out meanwhile");
        ASSERT_TRUE(test::pumpUntil([&] { return !view.targets().empty(); }));
        // Shared with the intercept, which keeps its own copy. A worker still inside the function
        // therefore has a valid gate even if the round has ended.
        auto gate = std::make_shared<test::WorkerGate>();
        transport.setIntercept([gate, fails](
                                   const std::string& method, const std::string& path, http::HttpTransport&,
                                   const http::HttpRequest&) -> std::optional<Result<http::HttpResponse>> {
            if (method != "POST" || path != "/voxlets")
                return std::nullopt;
            // Both rounds wait here, so the window can go while the request is out. After that one
            // gets an error from the test, and the other goes on to the service and is really
            // published.
            gate->hold();
            if (fails)
                return http::HttpResponse{500, {}, R"({"success":false,"message":"The shelf is full"})", {}};
            return std::nullopt;
        });
        press("publish");
        ASSERT_TRUE(test::pumpUntil([&] { return gate->reached(); }));
        answer = true;
        composer->Close();
        ASSERT_TRUE(closed());
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Publishing is under way: it will go out. Close the composer?");
        // Opened only after the window has been destroyed, so the sentence about the outcome can't
        // come from the composer's own controls.
        gate->open();
        if (fails) {
            ASSERT_TRUE(test::pumpUntil([&] {
                return spoke("Couldn't publish: The shelf is full. It's kept: New voxlet opens it again.");
            })) << (announcer.spoken.empty() ? std::string() : announcer.spoken.back().text);
            EXPECT_EQ(app::KeptTakes::of(context).voxlets(), 1u);
            EXPECT_TRUE(std::filesystem::exists(take));
            // The kept take would otherwise outlast the test, since no composer opens it again to
            // publish or discard it.
            std::filesystem::remove(take);
        } else {
            ASSERT_TRUE(test::pumpUntil([&] { return spoke("Published"); }));
            EXPECT_EQ(app::KeptTakes::of(context).voxlets(), 0u);
            EXPECT_FALSE(std::filesystem::exists(take));
        }
        transport.setIntercept(nullptr);
    }
}

TEST_F(ComposeGui, AnUntouchedComposerClosesWithoutAQuestion) {
    openComposer();
    composer->Close();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(questions.empty());
}

// The window's captions and buttons carry Alt+letters, as a GTK dialog's do: Alt+T reaches the title,
// Alt+P presses Publish.
TEST_F(ComposeGui, AltLettersReachTheTitleAndPublish) {
    auto& view = openComposer();
    // The mnemonics are GTK's own, so the test asks the native window behind the frame and sends
    // no wx key event.
    auto* window = GTK_WINDOW(wxGetTopLevelParent(&view)->GetHandle());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(gtk_window_mnemonic_activate(window, GDK_KEY_t, GDK_MOD1_MASK)) << "Alt+T is a mnemonic";
    test::pumpPending();
    EXPECT_EQ(wxWindow::FindFocus(), control<wxTextCtrl>("title"));
    EXPECT_TRUE(gtk_window_mnemonic_activate(window, GDK_KEY_p, GDK_MOD1_MASK)) << "Alt+P is a mnemonic";
    // There is no audio yet, so a pressed Publish answers with this refusal. Hearing it proves
    // that the letter reached the button, and nothing gets published.
    EXPECT_TRUE(test::pumpUntil([&] { return spoke("Add audio first"); })) << "Alt+P pressed Publish";
}

// GTK puts none of a paste that would go past the title's limit into the box; the member hears why.
TEST_F(ComposeGui, ATitlePastedPastItsLimitIsRefusedWithASentence) {
    openComposer();
    auto* title = control<wxTextCtrl>("title");
    ASSERT_NE(title, nullptr);
    const std::string refusal = "A title can be up to 200 characters, so that didn't go in.";
    // The limit is 200. 150 characters fit; 51 more would make 201 and are refused as a whole,
    // leaving the 150; 50 more then make exactly 200 and go in without a word.
    title->WriteText(wxString(150, 'a'));
    test::pumpPending();
    EXPECT_FALSE(spoke(refusal));
    title->WriteText(wxString(51, 'b'));
    test::pumpPending();
    EXPECT_TRUE(spoke(refusal));
    EXPECT_EQ(title->GetValue(), wxString(150, 'a'));
    announcer.spoken.clear();
    title->WriteText(wxString(50, 'c'));
    test::pumpPending();
    EXPECT_EQ(title->GetValue().length(), 200u) << "what fits goes in";
    EXPECT_FALSE(spoke(refusal));
}

TEST_F(ComposeGui, ARefusedPublishStandsOnScreenAndOnTheFieldItIsAbout) {
    openComposer();
    // The title is filled in so that the missing audio is the one thing left to refuse.
    control<wxTextCtrl>("title")->ChangeValue("Morning");
    press("publish");
    ASSERT_TRUE(spoke("Add audio first"));
    auto* line = control<wxStaticText>("error");
    ASSERT_NE(line, nullptr) << "the form has an error line";
    EXPECT_EQ(line->GetLabelText().utf8_string(), "Add audio first") << "a screen reader can read it again";
    EXPECT_TRUE(a11y::isStatusBar(line));
    auto* source = control<wxWindow>("source");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(wxWindow::FindFocus(), source);
    // The description has to start with the refusal; anything after it, such as the field's own
    // description, is allowed.
    EXPECT_EQ(a11y::accessibleDescription(source).rfind("Add audio first", 0), 0u)
        << "said again as the focus reaches the field: " << a11y::accessibleDescription(source);
    if (test::accessibleTreeReadable()) {
        const auto controls = test::readAccessibleControls("New voxlet");
        const bool read = std::any_of(controls.begin(), controls.end(), [](const test::AccessibleControl& c) {
            return c.role == "status bar" && c.name == "Add audio first";
        });
        EXPECT_TRUE(read) << "the error line is read from outside";
    }
    // Tried again, the refusal replaces the last one rather than piling up.
    const auto described = a11y::accessibleDescription(source);
    press("publish");
    EXPECT_EQ(a11y::accessibleDescription(source), described);
    EXPECT_EQ(line->GetLabelText().utf8_string(), "Add audio first");
}

TEST_F(ComposeGui, AChosenFileIsUploadedAndOnlyAnAudioOne) {
    const auto audio = dir.path() / "morning walk.opus";
    // Neither file holds real audio, so what tells the two apart in this test is the ending of the
    // name. The blank in the name has to survive into the file row too.
    std::ofstream(audio, std::ios::binary) << std::string(48000, 'o');
    const auto notes = dir.path() / "notes.txt";
    std::ofstream(notes) << "not audio";

    auto& view = openComposer();
    chooseSource(1);
    ASSERT_NE(control<wxButton>("choose"), nullptr);
    EXPECT_TRUE(control<wxButton>("choose")->IsShown());
    EXPECT_FALSE(control<wxButton>("record")->IsShown()) << "only the file's rows are shown";

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> chosen;
        std::string fileText;
        std::string status;
        bool uploaded;
    };
    // The order matters: the cases that must leave the composer without audio come first, because
    // the last one leaves an uploaded file behind.
    const Case cases[] = {
        {"cancelled", std::nullopt, "No file chosen", "No audio yet", false},
        {"not audio", notes, "notes.txt",
         "That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC.", false},
        {"an audio file", audio, "morning walk.opus", "Ready to publish", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // Replaces the system's file dialog, which would wait for a person. An empty optional
        // stands for a cancelled dialog.
        view.chooseAudioFile = [&] {
            ++asked;
            return c.chosen;
        };
        const auto createsBefore = posts("/uploads/audio/create");
        press("choose");
        EXPECT_EQ(asked, 1);
        // Only the accepted file needs a wait for its upload. The refusals have to stand after one
        // round of pending events.
        if (c.uploaded) {
            ASSERT_TRUE(test::pumpUntil([&] { return status() == c.status; })) << status();
        }
        test::pumpPending();
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(text("file"), c.fileText);
        EXPECT_EQ(view.audioFileId().has_value(), c.uploaded);
        EXPECT_EQ(posts("/uploads/audio/create"), createsBefore + (c.uploaded ? 1 : 0))
            << "nothing is sent for a refusal";
        EXPECT_EQ(view.hasContent(), c.uploaded);
    }
    EXPECT_TRUE(std::filesystem::exists(audio)) << "a chosen file is the member's own and stays";
}

TEST_F(ComposeGui, ALinkIsImportedOnlyWithTheRightsTickedAndOverHttps) {
    auto& view = openComposer();
    chooseSource(2);
    ASSERT_TRUE(control<wxTextCtrl>("link")->IsShown());

    struct Case {
        const char* name;
        std::string link;
        bool rights;
        std::string spoken; ///< said when the import does not start
        std::string status;
    };
    // The first two are stopped before an import starts and are spoken; the third is refused with
    // a status text. None of the three may send a request. In the first the rights are ticked, so
    // it can only be the blank link that is refused.
    const Case cases[] = {
        {"no link", "   ", true, "Paste a link first", "No audio yet"},
        {"rights not ticked", "https://soundcloud.com/river/dawn", false,
         "Tick that you have the rights to share this audio", "No audio yet"},
        {"plain http", "http://example.com/dawn.mp3", true, "",
         "Import failed: Only https links can be imported."},
        {"an https link", "https://soundcloud.com/river/dawn", true, "", "Ready to publish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        announcer.spoken.clear();
        const auto importsBefore = posts("/uploads/audio/from-url");
        control<wxTextCtrl>("link")->ChangeValue(wxString::FromUTF8(c.link));
        dynamic_cast<wxCheckBox*>(composer->FindWindow("rights"))->SetValue(c.rights);
        press("import");
        if (c.spoken.empty()) {
            ASSERT_TRUE(test::pumpUntil([&] { return status() == c.status; })) << status();
        } else {
            test::pumpPending();
            EXPECT_TRUE(spoke(c.spoken));
            EXPECT_EQ(status(), c.status);
        }
        const auto imports = transport.postsTo("/uploads/audio/from-url");
        if (c.status == "Ready to publish") {
            EXPECT_TRUE(view.audioFileId().has_value());
            ASSERT_EQ(imports.size(), importsBefore + 1);
            const auto body = json::parse(imports.back());
            // The service has to get the link unchanged together with the acknowledgement, since
            // the tick in the window alone tells it nothing.
            EXPECT_EQ(body.value("url", ""), c.link);
            EXPECT_TRUE(body.value("rights_acknowledged", false));
        } else {
            EXPECT_EQ(imports.size(), importsBefore) << "no import was asked for";
            EXPECT_FALSE(view.audioFileId().has_value());
        }
    }
}

TEST_F(ComposeGui, ATakeWhoseMicrophoneIsLostIsKeptPlaysAndUploads) {
    auto& view = openComposer();
    press("record");
    ASSERT_FALSE(view.takePath().empty()) << status();
    const auto take = view.takePath();
    speak(3.0);
    // Stands for the microphone being unplugged after three seconds. Nobody presses Stop, so the
    // composer has to end the take, keep it and upload it on its own.
    sv_audio_manual_signal_lost(sv_audio_manual_last_device(SV_AUDIO_CAPTURE));

    ASSERT_TRUE(test::pumpUntil([&] { return status() == "Ready to publish"; })) << status();
    EXPECT_TRUE(spoke("Recording stopped: The microphone was disconnected. The first 0:03 is kept."))
        << status();
    EXPECT_TRUE(view.audioFileId().has_value());
    EXPECT_EQ(view.takePath(), take);
    EXPECT_TRUE(std::filesystem::exists(take));
    // The name with ".part" must be gone and the plain name must be there, so the take was
    // finished properly and not left as a half-written file.
    EXPECT_FALSE(std::filesystem::exists(take.string() + ".part"));
    EXPECT_EQ(std::string(control<wxButton>("record")->GetLabel().utf8_str()), "Record again");
    EXPECT_EQ(text("elapsed"), "0:03");
    const auto creates = transport.postsTo("/uploads/audio/create");
    ASSERT_EQ(creates.size(), 1u);
    // The length sent to the service comes from the samples, 144,000 at 48,000 a second, so it can
    // be compared almost exactly. The player's length below is allowed to be 0.05 seconds off.
    EXPECT_NEAR(json::parse(creates[0]).value("duration_sec", 0.0), 3.0, 1e-6) << "the whole kept take";

    // The kept file is what Play back and Discard act on.
    ASSERT_TRUE(shown("play_back"));
    ASSERT_TRUE(shown("discard"));
    press("play_back");
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto played = view.takePlayer().status();
        // Waits for the length as well as the state, so that the comparison after it does not read
        // a player that has started but doesn't know its length yet.
        return played.state == audio::ContentPlayer::Playing && played.duration > 2.9;
    })) << view.takePlayer().status().error;
    EXPECT_NEAR(view.takePlayer().status().duration, 3.0, 0.05);
    press("discard");
    EXPECT_FALSE(std::filesystem::exists(take));
    EXPECT_TRUE(view.takePath().empty());
    EXPECT_FALSE(view.audioFileId().has_value());
}

TEST_F(ComposeGui, ATakeWhoseUploadFailedGoesUpAgainWithoutRecordingAgain) {
    auto& view = openComposer();
    // One refusal: the upload that follows the recording fails, and "Upload again" gets through.
    transport.refuseCreates = 1;
    press("record");
    speak(3.0);
    press("record");
    ASSERT_TRUE(test::pumpUntil([&] { return status() == "Upload failed: The storage is full"; }))
        << status();
    const auto take = view.takePath();
    EXPECT_TRUE(std::filesystem::exists(take));
    ASSERT_TRUE(shown("upload_again")) << "the failed take is offered again";
    EXPECT_EQ(a11y::accessibleName(control<wxButton>("upload_again")), "Upload again");

    press("upload_again");
    ASSERT_TRUE(test::pumpUntil([&] { return status() == "Ready to publish"; })) << status();
    EXPECT_TRUE(view.audioFileId().has_value());
    EXPECT_EQ(view.takePath(), take) << "the same take, not a new recording";
    // Two, because the transport notes a POST before refusing it. The second body is checked for
    // the full three seconds, so the repeated upload describes the whole take.
    EXPECT_EQ(posts("/uploads/audio/create"), 2u);
    const auto creates = transport.postsTo("/uploads/audio/create");
    EXPECT_NEAR(json::parse(creates[1]).value("duration_sec", 0.0), 3.0, 1e-6);
    EXPECT_FALSE(shown("upload_again")) << "nothing to offer once it is up";
}

// A take is uploaded and ready before three unusable files are chosen one after another. Each gets
// its own sentence and its name in the file row, while the take and its upload stay as they were.
TEST_F(ComposeGui, AChosenFileTheUploadWouldRefuseLeavesTheTakeReady) {
    auto& view = openComposer();
    ASSERT_NO_FATAL_FAILURE(recordAndUpload(3.0));
    const auto ready = view.audioFileId();
    ASSERT_TRUE(ready.has_value());
    const auto take = view.takePath();

    const auto empty = dir.path() / "empty.mp3";
    std::ofstream(empty, std::ios::binary).close();
    const auto huge = dir.path() / "huge.wav";
    std::ofstream(huge, std::ios::binary).close();
    // One byte above the largest upload, so the limit itself is tested. Only the length is set and
    // nothing is written.
    std::filesystem::resize_file(huge, std::uintmax_t(upload::kLargestUpload) + 1); // sparse
    struct Case {
        const char* name;
        std::filesystem::path chosen;
        std::string status;
    };
    const Case cases[] = {
        {"an empty file", empty, "That file is empty."},
        {"a file over the largest upload", huge, "That file is too large. Choose one under 500 MB."},
        {"a file that is gone", dir.path() / "gone.ogg", "Couldn't read that file."},
    };
    chooseSource(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.chooseAudioFile = [&c] { return std::optional<std::filesystem::path>(c.chosen); };
        press("choose");
        ASSERT_TRUE(test::pumpUntil([&] { return status() == c.status; })) << status();
        test::pumpPending();
        EXPECT_EQ(text("file"), c.chosen.filename().string());
        EXPECT_EQ(view.audioFileId(), ready) << "the take's upload stays ready";
        EXPECT_EQ(view.takePath(), take);
        // The single request is the one the take itself made.
        EXPECT_EQ(posts("/uploads/audio/create"), 1u) << "nothing was sent for the file";
    }
}

// Two reads of the allowances, and of the member's bubbles, whose answers come back in the wrong
// order: the older answer is dropped.
TEST_F(ComposeGui, OlderAllowanceAndBubbleAnswersDoNotOverwriteNewerOnes) {
    auto& view = openComposer();
    ASSERT_TRUE(test::pumpUntil([&] { return !view.targets().empty(); }));
    const auto bubbleCount = [&view] {
        return std::count_if(view.targets().begin(), view.targets().end(),
                             [](const format::PostTarget& t) { return t.isBubble; });
    };
    const auto bubbles = bubbleCount();
    ASSERT_GT(bubbles, 0) << "the seeded member posts in a bubble";
    const auto* bubble = &*std::find_if(view.targets().begin(), view.targets().end(),
                                        [](const format::PostTarget& t) { return t.isBubble; });
    // Copied out, because the pointer leads into the list of targets, and that list is replaced
    // when the bubbles are read again.
    const std::string bubbleId = bubble->key;
    test::pumpPending();
    ASSERT_FALSE(shown("post_limit"));

    // An hour from now in seconds since the epoch. Put into the older answer, it would make the
    // composer show its limit line, so that line appearing gives the older answer away.
    const auto inAnHour = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(1))
                              .count();
    struct Case {
        const char* name;
        std::string path;
        std::function<void(json&)> older; ///< what the held-back answer says instead
        std::function<void()> ask;        ///< makes the composer read it again
        std::function<bool()> newerShown;
    };
    const Case cases[] = {
        {"allowances", "/summary",
         [inAnHour](json& body) { body["data"]["limits"]["recording_cooldown_until"] = inAnHour; },
         [&view] { view.restoreFocus(); }, [&] { return !shown("post_limit"); }},
        {"bubbles", "/bubbles/mine", [](json& body) { body["data"]["items"] = json::array(); },
         [&view, bubbleId] { view.preferBubble(bubbleId); }, [&] { return bubbleCount() == bubbles; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> release;
        auto released = release.get_future().share();
        std::atomic<int> reads{0};
        std::atomic<bool> olderAnswered{false};
        transport.setIntercept(
            [&](const std::string& method, const std::string& path, http::HttpTransport& real,
                const http::HttpRequest& request) -> std::optional<Result<http::HttpResponse>> {
                // The order of the conditions matters: `reads` goes up only for a GET of this
                // path. The first such read is held back, and the second makes ++reads equal 2 and
                // passes straight to the service.
                if (method != "GET" || path != c.path || ++reads != 1)
                    return std::nullopt;
                // The real answer is fetched before the wait, then changed, so it is a complete
                // and valid one that merely arrives late. The wait ends after ten seconds by
                // itself, so a test that stops early doesn't hold its worker for good.
                auto answer = real.perform(request);
                released.wait_for(std::chrono::seconds(10));
                if (answer) {
                    auto body = json::parse(answer.value().body);
                    c.older(body);
                    answer.value().body = body.dump();
                }
                olderAnswered = true;
                return answer;
            });
        c.ask(); // read 1, held back
        // The second read may start only when the first has reached the transport; otherwise the
        // two could swap places and the wrong one would be held.
        ASSERT_TRUE(test::pumpUntil([&] { return reads == 1; }));
        c.ask(); // read 2, answered at once
        ASSERT_TRUE(test::pumpUntil([&] { return reads == 2; }));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        // Noted before the release and checked after it, so it describes the moment when only the
        // newer answer had come in.
        const bool newer = c.newerShown();
        release.set_value();
        EXPECT_TRUE(newer);
        ASSERT_TRUE(test::pumpUntil([&] { return olderAnswered.load(); }));
        test::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_TRUE(c.newerShown()) << "the older answer came last and was dropped";
        // The intercept refers to variables of this round, so it is removed before they go out of
        // scope.
        transport.setIntercept(nullptr);
    }
}

TEST_F(ComposeGui, LabelsReadTheSameInEveryLocale) {
    for (const char* name : test::kLabelLocales) {
        SCOPED_TRACE(name);
        test::ScopedLocale locale(name);
        // A locale that is not installed on the machine is passed over, so the test covers those
        // it finds.
        if (!locale.ok())
            continue;
        // Read before any answer is handled, while the destinations still load.
        composer = new ComposeFrame(frame, context, [] {});
        // The ellipsis takes several bytes in UTF-8. A label converted by the locale's character
        // set, and not as UTF-8, would come out damaged here.
        EXPECT_EQ(std::string(control<wxButton>("choose")->GetLabel().utf8_str()), "Choose file…");
        EXPECT_EQ(std::string(control<wxChoice>("target")->GetString(0).utf8_str()), "Loading…");
        composer->Close();
        ASSERT_TRUE(closed());
    }
}

} // namespace
} // namespace sonvela::ui
