// The hangout audio settings page in a frame under Xvfb, over a session with stand-ins for the
// room's sound: a burst of choice changes applies once, a pending apply survives closing, only
// what the member changed is written, and a level check while publishing opens no capture.

#include "context/app_context.h"
#include "hangout/session/session_fixture.h"
#include "kit/view_panel.h"
#include "manual_view_timer.h"
#include "support/temp_dir.h"
#include "test_frame.h"
#include "ui/hangouts/hangout_audio_page.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/slider.h>

namespace sonvela::ui {
namespace {

using feedtest::ManualTimer;
using hangout::test::FakeMic;

// The page is built over a real session from the session fixture, while device names, capture and
// timers come from the page's seams. Since the timers are manual, nothing in these tests waits for
// real time: a test fires or expires a timer itself and then reads the stored settings.
class HangoutAudioPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // wxConfigBase::Set hands back the config it replaces, and the caller has to delete that
        // one. The page's settings then go to a file in the temporary directory.
        delete wxConfigBase::Set(
            new wxFileConfig("T", "T", (dir.path() / "t.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
        context.announcer = &fixture.announcer;
        context.hangout = fixture.session.get();
        auto& seams = hangoutAudioPageSeams();
        seams.inputNames = [] { return std::vector<std::string>{"Desk mic", "Headset"}; };
        seams.outputNames = [] { return std::vector<std::string>{"Speakers", "Headset"}; };
        seams.makeCapture = [this] {
            auto mic = std::make_unique<FakeMic>();
            // The page takes ownership of the microphone, so the test keeps only a raw pointer to
            // look at what was opened.
            capture = mic.get();
            return mic;
        };
        seams.timers = feedtest::manualTimers(timers);
        frame = frametest::showFrame("hangout audio");
    }
    // The frame closes first, because the page may still store a pending apply as it goes and
    // needs the config for that. The seams are global and must be emptied, or the next test would
    // inherit lambdas that point at this fixture.
    void TearDown() override {
        frametest::closeFrame(frame);
        hangoutAudioPageSeams() = {};
        delete wxConfigBase::Set(nullptr);
    }

    void open() {
        page = makeHangoutAudioPage(frame, context);
        page->init();
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(page, 1, wxEXPAND);
        frame->Layout();
        // The two accessors below rely on the page making its level timer first and its apply
        // timer second. A fatal failure only leaves this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(timers.size(), 2u);
    }
    ManualTimer& levelTimer() { return *timers[0]; }
    ManualTimer& applyTimer() { return *timers[1]; }
    template <typename T> T* control(const char* name) { return dynamic_cast<T*>(page->FindWindow(name)); }

    void choose(const char* name, int selection) {
        auto* choice = control<wxChoice>(name);
        ASSERT_NE(choice, nullptr) << name;
        // SetSelection sends no event in wxWidgets, so the one a member's choice would cause is
        // built by hand and processed at once.
        choice->SetSelection(selection);
        wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
        e.SetEventObject(choice);
        e.SetInt(selection);
        choice->ProcessWindowEvent(e);
    }
    // As with a choice, SetValue is silent, so the event follows with the new state in its
    // integer.
    void toggle(const char* name) {
        auto* box = control<wxCheckBox>(name);
        ASSERT_NE(box, nullptr) << name;
        box->SetValue(!box->GetValue());
        wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
        e.SetEventObject(box);
        e.SetInt(box->GetValue() ? 1 : 0);
        box->ProcessWindowEvent(e);
    }
    void press(const char* name) {
        auto* button = page->FindWindow(name);
        ASSERT_NE(button, nullptr) << name;
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->ProcessWindowEvent(e);
    }
    std::string stored(const char* key) { return wxConfigBase::Get()->Read(key, "<none>").utf8_string(); }

    sonvela::test::TempDir dir;
    hangout::test::SessionFixture fixture;
    app::AppContext context;
    std::vector<ManualTimer*> timers;
    FakeMic* capture = nullptr;
    wxFrame* frame = nullptr;
    kit::ViewPanel* page = nullptr;
};

// The selections count from System default at 0, so the microphone moves from "Desk mic" to
// "Headset" and the output goes to its own "Headset". Until the 400 ms timer expires neither the
// session nor the config may change; then the last choices arrive together.
TEST_F(HangoutAudioPageTest, ABurstOfChoiceChangesAppliesOnceAfterTheLastRests) {
    ASSERT_NO_FATAL_FAILURE(open());
    choose("microphone", 1);
    choose("output", 2);
    choose("microphone", 2);
    EXPECT_TRUE(applyTimer().isRunning);
    EXPECT_EQ(applyTimer().last, std::chrono::milliseconds(400));
    EXPECT_EQ(stored("/Hangouts/Input"), "<none>") << "nothing applied while the choices move";
    EXPECT_EQ(fixture.session->audioPrefs().inputDevice, "");
    applyTimer().expire();
    EXPECT_EQ(fixture.session->audioPrefs().inputDevice, "Headset");
    EXPECT_EQ(fixture.session->audioPrefs().outputDevice, "Headset");
    EXPECT_EQ(stored("/Hangouts/Input"), "Headset");
    EXPECT_EQ(stored("/Hangouts/Volume"), "1");
}

TEST_F(HangoutAudioPageTest, ClosingWithAnApplyPendingStillStoresIt) {
    ASSERT_NO_FATAL_FAILURE(open());
    choose("listening_on", 1);
    ASSERT_TRUE(applyTimer().isRunning);
    // Destroy() deletes a child window immediately, so the stored value can be checked on the next
    // lines without running the event loop. The pointers are cleared because the page and its use
    // of the timers are gone.
    page->Destroy();
    page = nullptr;
    timers.clear();
    EXPECT_TRUE(fixture.session->audioPrefs().speakers);
    EXPECT_EQ(stored("/Hangouts/ListeningOn"), "speakers");
}

// The list holds only "Desk mic" and "Headset", so the stored "Unplugged mic" can't be selected
// and index 0 is shown in its place. Showing that must not count as a choice: the name is replaced
// only after the member picks index 0 themselves.
TEST_F(HangoutAudioPageTest, OnlyWhatTheMemberChangedIsWritten) {
    hangout::HangoutAudioPrefs prefs;
    prefs.inputDevice = "Unplugged mic";
    fixture.session->applyAudioPrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(control<wxChoice>("microphone")->GetSelection(), 0) << "a missing device shows as the default";
    // A volume hotkey while the page is open.
    prefs.volume = 0.4f;
    fixture.session->applyAudioPrefs(prefs);
    // The check box applies without the timer, so the results are read straight away.
    toggle("spatial");
    EXPECT_EQ(stored("/Hangouts/Input"), "Unplugged mic") << "the unplugged device keeps its name";
    EXPECT_EQ(fixture.session->audioPrefs().volume, 0.4f) << "the hotkey's volume is not reverted";
    EXPECT_EQ(stored("/Hangouts/Spatial"), "1");
    choose("microphone", 0);
    applyTimer().expire();
    EXPECT_EQ(stored("/Hangouts/Input"), "") << "choosing System default stores the empty name";
}

TEST_F(HangoutAudioPageTest, ACheckWhilePublishingMeasuresTheHangoutsMicrophone) {
    // The member owns the hangout and so publishes the microphone once connected.
    fixture.service.set(fixture.route("GET"),
                        {200, hangout::test::envelope({{"id", hangout::test::kHangout},
                                                       {"title", "Book club"},
                                                       {"owner", hangout::test::profile("me", "Me")}})});
    // Holding back the token keeps the connection waiting until the session knows who owns the
    // hangout. Otherwise the two answers could arrive in either order, and the test relies on the
    // owner being known when the room connects.
    fixture.service.hold(fixture.route("POST", "/token"));
    fixture.session->join(hangout::test::kHangout, "Book club");
    ASSERT_TRUE(fixture.until([&] { return !fixture.session->ownerId().empty(); }));
    fixture.service.release(fixture.route("POST", "/token"));
    ASSERT_TRUE(fixture.until([&] { return fixture.session->publishing(); }));
    ASSERT_NO_FATAL_FAILURE(open());
    press("check_level");
    EXPECT_TRUE(capture->opened.empty()) << "no second capture of the published microphone";
    EXPECT_TRUE(levelTimer().isRunning);
    EXPECT_EQ(fixture.announcer.lastText(), "Listening. Say something.");
    const auto said = fixture.announcer.spoken.size();
    press("check_level");
    EXPECT_EQ(fixture.announcer.spoken.size(), said) << "a second check while one runs does nothing";
    // Fifteen ticks without any sound are enough to finish the check and bring its verdict.
    for (int tick = 0; tick < 15; ++tick)
        levelTimer().fire();
    EXPECT_EQ(fixture.announcer.lastText(), "Very quiet or no input");
}

// The choice is still waiting on the apply timer when the button is pressed. If the check didn't
// apply it first, it would open the microphone chosen before and not "Headset".
TEST_F(HangoutAudioPageTest, ACheckOutsideAHangoutOpensTheChosenMicrophoneAndClosesIt) {
    ASSERT_NO_FATAL_FAILURE(open());
    choose("microphone", 2);
    press("check_level");
    EXPECT_FALSE(applyTimer().isRunning) << "the check applies the pending choice first";
    ASSERT_EQ(capture->opened, std::vector<std::string>{"Headset"});
    EXPECT_TRUE(capture->running());
    for (int tick = 0; tick < 15; ++tick)
        levelTimer().fire();
    EXPECT_FALSE(capture->running());
    // The next open is made to fail: the member hears why, and the level timer must not be left
    // running for a capture that never started.
    capture->failOpens = 1;
    press("check_level");
    EXPECT_EQ(fixture.announcer.lastText(), "Couldn't open the microphone: it isn't there.");
    EXPECT_FALSE(levelTimer().isRunning);
}

} // namespace
} // namespace sonvela::ui
