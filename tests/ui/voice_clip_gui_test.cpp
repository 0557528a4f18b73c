// A voice clip under Xvfb on the manual microphone: takes and their files, the watch that stops a
// take whose owner is hidden or whose recorder fails (a microphone lost mid-take), and uploads of a
// handed-over take, which keep a failed take's file and answer after the clip has gone.

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "context/prefs.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "support/fake_http_transport.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/compose/visibility_choices.h"
#include "ui/compose/voice_clip.h"

#include "context/kept_takes.h"
#include "upload/uploader.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <filesystem>
#include <future>
#include <vector>

namespace sonvela::ui {
namespace {

// Each row fills a bare key event by hand, so no window or focus takes part. Ctrl+Shift+R and
// Ctrl+Alt+R must both be refused: an extra modifier is not ignored but makes the event a
// different shortcut.
TEST(IsCtrlR, OnlyControlWithR) {
    struct Case {
        int key;
        bool ctrl, shift, alt;
        bool expected;
    };
    const Case cases[] = {
        {'R', true, false, false, true}, {'R', false, false, false, false}, {'R', true, true, false, false},
        {'R', true, false, true, false}, {'T', true, false, false, false},
    };
    for (const auto& c : cases) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = c.key;
        event.m_controlDown = c.ctrl;
        event.m_shiftDown = c.shift;
        event.m_altDown = c.alt;
        EXPECT_EQ(isCtrlR(event), c.expected)
            << char(c.key) << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt;
    }
}

// The order of the rows is part of what is checked, since a choice's index is its position:
// "followers" must be 2 and "private" must be 4.
TEST(VisibilityChoices, KeysLabelsAndFallbacks) {
    const std::vector<std::pair<std::string, std::string>> rows = {{"public", "Public"},
                                                                   {"authenticated", "Logged-in users"},
                                                                   {"followers", "Followers"},
                                                                   {"unlisted", "Unlisted"},
                                                                   {"private", "Private"}};
    // This has to stop the test when the sizes differ, because the loop below indexes both lists
    // up to rows.size().
    ASSERT_EQ(visibilityChoices.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(visibilityChoices[i].key, rows[i].first);
        EXPECT_EQ(visibilityChoices[i].label, rows[i].second);
        EXPECT_EQ(visibilityIndex(rows[i].first), int(i));
    }
    struct Case {
        std::string key;
        int index;
        int found;
    };
    // The match is exact, and an unknown key falls back to index 0. A capital letter, an empty key
    // and a trailing space therefore all give 0, the same index as "public", while "followers"
    // gives 2.
    for (const auto& c :
         {Case{"Public", 0, -1}, Case{"", 0, -1}, Case{"private ", 0, -1}, Case{"followers", 2, 2}})
        EXPECT_EQ(visibilityIndex(c.key), c.index) << c.key;
    // Here a miss is -1 and not 0, so this is the call that can tell an unknown key from "public".
    EXPECT_EQ(findVisibility("Public"), -1);
    // An index outside 0 to 4 falls back to the first choice. The -1 that findVisibility gives for
    // a miss can thus be passed straight in, and 5 is the first index past the end.
    EXPECT_EQ(visibilityAt(-1).key, "public");
    EXPECT_EQ(visibilityAt(5).key, "public");
    EXPECT_EQ(visibilityAt(4).key, "private");
    // The addresses are compared, so both names must refer to one object; a second list with equal
    // contents would fail.
    EXPECT_EQ(&visibilityOptions, &visibilityChoices);
}

// Gives every test its own configuration, services, shown window and clip, all on the GUI thread.
// Network answers and microphone events arrive from elsewhere, so a test has to pump events with
// pumpUntil before it can see their effect.
class VoiceClipGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    void SetUp() override {
        const char* mics[] = {"Built-in"};
        sv_audio_manual_set_devices(SV_AUDIO_CAPTURE, mics, 1);
        // The settings file lies in the temporary folder. Set returns the configuration that was
        // installed before, which TearDown puts back.
        config = new wxFileConfig("sonvela-test", "", (dir.path() / "config.ini").string());
        previous = wxConfigBase::Set(config);
        context.api = &api;
        context.uploader = &uploader;
        standIns.fill(context);
        // The owner panel is created while the frame is being filled and shown along with it. It
        // has to be visible before a take starts, as hiding the owner ends a take.
        frame = frametest::showFrame("clip", [this](wxFrame* f) {
            owner = new wxPanel(f);
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(owner, 1, wxEXPAND);
            f->SetSizer(sizer);
        });
        // Built last, once the context is filled and the owner exists. Whatever the clip reports
        // about a take that ended by itself is collected in errors, including the empty text it
        // gives for a hidden owner.
        clip =
            std::make_unique<VoiceClip>(context, "sonvela-comment", app::TakeKind::Comment, "vx-canal", owner,
                                        [this](const std::string& text) { errors.push_back(text); });
    }

    // The order matters: the clip goes first, while its owner panel, context and services still
    // exist, then the window, and after that the services from the uploader down to the pool.
    void TearDown() override {
        clip.reset();
        // Microphones close on their owners' threads; none is left for the next test.
        EXPECT_TRUE(test::pumpUntil([] { return sv_audio_manual_last_device(SV_AUDIO_CAPTURE) == nullptr; }));
        frametest::closeFrame(frame);
        uploader.stop();
        api.shutdown();
        pool.reset();
        // Tasks posted with CallAfter may still be queued. They run here, while the fixture
        // members they may refer to are alive.
        test::pumpPending();
        // Set returns the configuration being replaced, so this one expression restores the
        // previous one and frees the one made in SetUp.
        delete wxConfigBase::Set(previous);
    }

    /// Hands `seconds` of a quiet tone to the open microphone.
    static void speak(double seconds) {
        // The microphone opens on a thread of its own, after the take has started.
        ASSERT_TRUE(test::pumpUntil(
            [] { return sv_audio_manual_running(sv_audio_manual_last_device(SV_AUDIO_CAPTURE)) != 0; }));
        // Read after the wait above, since until the microphone has opened there is no running
        // device to push to.
        SvAudioDevice* mic = sv_audio_manual_last_device(SV_AUDIO_CAPTURE);
        std::vector<float> block(480, 0.25f);
        // A second is 100 blocks of 480 samples, so each block stands for 10 ms: speak(1.5) pushes
        // 150 blocks. The cast drops any fraction of a block. A failed assertion leaves this
        // function but not the test that called it.
        for (int b = 0; b < int(seconds * 100); ++b)
            ASSERT_EQ(sv_audio_manual_push(mic, block.data(), 480), SV_AUDIO_OK);
    }

    // Declared first and so destroyed last, after the members that may use files in it.
    test::TempDir dir;
    wxConfigBase* config = nullptr;
    wxConfigBase* previous = nullptr;
    test::FakeHttpTransport fake; ///< answers 200 with an empty body: no upload slot
    // Tasks handed to this function run in the GUI event loop, which means they make progress only
    // while a test pumps events.
    std::unique_ptr<Executor> pool =
        std::make_unique<Executor>([](Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 1);
    api::NoTokenSource tokens;
    // Members are built in declaration order: this needs the pool, tokens and transport above it,
    // and the uploader below needs this. Reordering them would bind references to objects not yet
    // constructed.
    api::ApiClient api{*pool, tokens, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    upload::Uploader uploader{*pool, api, fake};
    sonvela::test::StandInServices standIns;
    app::AppContext context;
    wxFrame* frame = nullptr;
    wxPanel* owner = nullptr;
    // Held by pointer so that it can be destroyed early, in TearDown before the window and in a
    // test while an upload is still running.
    std::unique_ptr<VoiceClip> clip;
    std::vector<std::string> errors;
};

TEST_F(VoiceClipGui, TakesLiveInThePrivateFolderUnderTheirPrefix) {
    // An empty optional means that the take has started; a value would be the reason it did not.
    ASSERT_EQ(clip->start(), std::nullopt);
    EXPECT_TRUE(clip->isRecording());
    const auto first = clip->clipPath();
    // Kept work from its first moment, for its place, and never offered while it records.
    const auto* kept = app::KeptTakes::of(context).find(clip->keptId());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->state, app::TakeState::Recording);
    EXPECT_EQ(kept->file, first);
    EXPECT_EQ(kept->place, "vx-canal");
    EXPECT_TRUE(app::KeptTakes::of(context).at(app::TakeKind::Comment, "vx-canal", "").empty());
    // rfind with position 0 can match at the start alone, which makes this a "begins with" check.
    EXPECT_EQ(first.filename().string().rfind("sonvela-comment-", 0), 0u) << first;
    EXPECT_EQ(first.extension(), ".opus");
    const auto perms = std::filesystem::status(first.parent_path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    speak(1.5);
    // Started without stop or discard in between: the first take must vanish entirely, both under
    // its own name and with the ".part" suffix.
    ASSERT_EQ(clip->start(), std::nullopt) << "a new take replaces the running one";
    EXPECT_NE(clip->clipPath(), first);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(first.string() + ".part"));

    // Exactly zero is expected, since speak was not called after the second start.
    EXPECT_EQ(clip->stop(), 0.0) << "no audio reached the second take";
    EXPECT_FALSE(clip->isRecording());
    EXPECT_TRUE(std::filesystem::exists(clip->clipPath())) << "the file stays for upload or discard";

    // Copied before the discard, which empties clipPath.
    const auto second = clip->clipPath();
    clip->discard();
    // Repeated on purpose: discarding with no take left must do nothing.
    clip->discard();
    EXPECT_TRUE(clip->clipPath().empty());
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(app::KeptTakes::of(context).records().empty()) << "both takes went with their records";
    EXPECT_TRUE(errors.empty());
}

TEST_F(VoiceClipGui, StopGivesTheRecordedLength) {
    ASSERT_EQ(clip->start(), std::nullopt);
    speak(2.0);
    // 200 blocks went in; the tolerance of 0.05 s is five of them.
    EXPECT_NEAR(clip->stop(), 2.0, 0.05);
}

TEST_F(VoiceClipGui, HidingTheOwnerDiscardsTheTakeOnce) {
    ASSERT_EQ(clip->start(), std::nullopt);
    const auto path = clip->clipPath();
    owner->Hide();
    ASSERT_TRUE(test::pumpUntil([&] { return !errors.empty(); }));
    // One empty text: the owner learns that the take has ended, but there is no sentence to show.
    EXPECT_EQ(errors, std::vector<std::string>{""});
    EXPECT_TRUE(clip->clipPath().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    // The condition is never true, so events are pumped for the full 600 ms, giving a watch that
    // was still running time to report a second time.
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(errors.size(), 1u) << "the stopped watch calls no more";
}

TEST_F(VoiceClipGui, ALostMicrophoneEndsTheTakeWithItsSentence) {
    ASSERT_EQ(clip->start(), std::nullopt);
    const auto path = clip->clipPath();
    speak(0.5);
    // Half a second of audio has already been recorded, and it must still be removed along with
    // the take.
    sv_audio_manual_signal_lost(sv_audio_manual_last_device(SV_AUDIO_CAPTURE));
    ASSERT_TRUE(test::pumpUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"The microphone was disconnected"});
    EXPECT_FALSE(clip->isRecording());
    EXPECT_TRUE(clip->clipPath().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
}

TEST_F(VoiceClipGui, AMicrophoneThatWontOpenLeavesNoFile) {
    // Set before start, because the microphone opens on another thread and might otherwise succeed
    // before the failure is armed.
    sv_audio_manual_fail_opens(1);
    // The take starts; the microphone's failure comes from its own thread and ends it.
    ASSERT_EQ(clip->start(), std::nullopt);
    // Read before any event is pumped, as the path is empty once the failure has been handled.
    const auto path = clip->clipPath();
    ASSERT_TRUE(test::pumpUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"Couldn't open the microphone"});
    EXPECT_TRUE(clip->clipPath().empty());
    EXPECT_FALSE(clip->isRecording());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
}

// A handed-over take belongs to its sender: a failed upload leaves the recording to be sent again,
// and the clip, once gone, takes nothing with it.
TEST_F(VoiceClipGui, AFailedUploadOfAReleasedClipKeepsTheFile) {
    ASSERT_EQ(clip->start(), std::nullopt);
    speak(1.2);
    const double seconds = clip->stop();
    // release returns the id of the kept record. From here on the file is reached through that
    // record, because the clip's own path is empty.
    const auto* kept = app::KeptTakes::of(context).find(clip->release());
    ASSERT_NE(kept, nullptr);
    const auto path = kept->file;
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(clip->clipPath().empty());
    // Empty until the callback runs, so it serves both as the result and as the sign that the
    // answer has come.
    std::optional<Result<std::string>> outcome;
    VoiceClip::uploadReleased(context, path, seconds, {},
                              [&](Result<std::string> r) { outcome = std::move(r); });
    ASSERT_TRUE(test::pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->ok());
    EXPECT_TRUE(std::filesystem::exists(path));
    // The clip gave up the file and the failed upload left it in place, so the test removes it
    // itself.
    std::filesystem::remove(path);
}

TEST_F(VoiceClipGui, AReleasedClipsUploadAnswersAfterTheClipHasGone) {
    // The gate holds the request inside the transport until the clip is destroyed, so the answer
    // cannot win the race. The future is shared because the handler copies it and may wait on it
    // more than once.
    std::promise<void> release;
    auto gate = release.get_future().share();
    fake.onRequest([gate](const http::HttpRequest& r) -> Result<http::HttpResponse> {
        gate.wait();
        return http::HttpResponse{500, {}, "{}", r.url};
    });
    ASSERT_EQ(clip->start(), std::nullopt);
    speak(1.2);
    const double seconds = clip->stop();
    const auto path = app::KeptTakes::of(context).find(clip->release())->file;
    bool called = false;
    VoiceClip::uploadReleased(context, path, seconds, {}, [&](Result<std::string>) { called = true; });
    // Destroyed before the gate opens; the other way round, the answer could arrive while the clip
    // still existed and the test would prove nothing.
    clip.reset();
    release.set_value();
    ASSERT_TRUE(test::pumpUntil([&] { return called; })) << "the page that recorded it went, not the upload";
    EXPECT_TRUE(std::filesystem::exists(path)) << "the failed take stays";
    std::filesystem::remove(path);
}

} // namespace
} // namespace sonvela::ui
