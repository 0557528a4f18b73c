// The hangout room as a screen reader meets it, in a frame under Xvfb over a session with stand-ins
// for the room's sound: the People list tells the toolkit only of rows whose text changed and holds
// speaking long enough to be read once, the microphone shows as it is, the mixer's box is named
// after its sound, a change the focused control shows is left to a running screen reader, a sent
// message is confirmed, the status line says while the sound has stopped, and the New hangout form
// says its note with the box the focus lands in.

#include "a11y/accessible_object.h"
#include "auth/auth_manager.h"
#include "auth/refresh_token_store.h"
#include "context/app_context.h"
#include "hangout/session/session_fixture.h"
#include "kit/form_dialog.h"
#include "manual_view_timer.h"
#include "platform/audio/audio_device.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "test_frame.h"
#include "ui/hangouts/hangout_dialogs.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/hangouts/hangouts_view.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/fileconf.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>

namespace sonvela::ui {
namespace {

using namespace std::chrono_literals;
using feedtest::ManualTimer;

std::string utf8(const wxString& text) {
    return text.utf8_string();
}

/// What the list told the toolkit: changed rows and rebuilds.
struct ListChanges {
    std::map<unsigned, int> rows;
    int rebuilds = 0;
    int of(std::size_t row) const {
        const auto it = rows.find(static_cast<unsigned>(row));
        return it == rows.end() ? 0 : it->second;
    }
};

class ChangeCounter final : public wxDataViewModelNotifier {
public:
    ChangeCounter(wxDataViewListModel& model, std::shared_ptr<ListChanges> changes)
        : m_model(model), m_changes(std::move(changes)) {}
    bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
    bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
    bool ItemChanged(const wxDataViewItem& item) override {
        ++m_changes->rows[m_model.GetRow(item)];
        return true;
    }
    bool ValueChanged(const wxDataViewItem& item, unsigned) override { return ItemChanged(item); }
    bool Cleared() override { return true; }
    bool BeforeReset() override {
        ++m_changes->rebuilds;
        return true;
    }
    void Resort() override {}

private:
    wxDataViewListModel& m_model;
    std::shared_ptr<ListChanges> m_changes;
};

class RoomSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }

    void SetUp() override {
        delete wxConfigBase::Set(
            new wxFileConfig("T", "T", (dir.path() / "t.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
        context.announcer = &fixture.announcer;
        context.hangout = fixture.session.get();
        context.api = &fixture.api;
        auto& seams = hangoutRoomSeams();
        seams.timers = feedtest::manualTimers(timers);
        seams.clock = &fixture.clock;
        seams.makeCapture = [] { return std::make_unique<hangout::test::FakeMic>(); };
        seams.inputNames = [] { return std::vector<std::string>{"Desk mic"}; };
        seams.soundApps = []() -> std::optional<std::vector<std::string>> { return std::nullopt; };
        frame = frametest::showFrame("hangout room");
    }
    void TearDown() override {
        hangoutDialogHook() = nullptr;
        frametest::closeFrame(frame);
        hangoutRoomSeams() = {};
        delete wxConfigBase::Set(nullptr);
    }

    HangoutRoomView* openRoom() {
        auto* room = new HangoutRoomView(frame, context, *fixture.session);
        room->init();
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->GetSizer()->Add(room, 1, wxEXPAND);
        frame->Layout();
        return room;
    }
    /// Joins the member's own hangout, on the stage, until the microphone is published.
    bool joinAsOwner() {
        fixture.service.set(fixture.route("GET"),
                            {200, hangout::test::envelope({{"id", hangout::test::kHangout},
                                                           {"title", "Book club"},
                                                           {"owner", hangout::test::profile("me", "Me")}})});
        return fixture.joinAndConnect() && fixture.until([&] { return fixture.session->publishing(); });
    }
    /// The timer that shows a speaking change the hold kept back; the room's level timer comes first.
    ManualTimer& holdTimer() { return *timers.at(1); }

    std::shared_ptr<ListChanges> watch(kit::VirtualList& list) {
        auto* control = dynamic_cast<wxDataViewCtrl*>(list.window());
        EXPECT_NE(control, nullptr);
        auto* model = control ? dynamic_cast<wxDataViewListModel*>(control->GetModel()) : nullptr;
        EXPECT_NE(model, nullptr);
        auto changes = std::make_shared<ListChanges>();
        if (model)
            model->AddNotifier(new ChangeCounter(*model, changes)); // the model owns it
        return changes;
    }
    static std::size_t rowOf(const HangoutRoomView& room, const std::string& identity) {
        const auto& people = room.roster().people;
        for (std::size_t row = 0; row < people.size(); ++row)
            if (people[row].identity == identity)
                return row;
        ADD_FAILURE() << identity << " is not listed";
        return 0;
    }
    void speakers(const std::vector<std::string>& identities) {
        fixture.space->setActiveSpeakers(identities);
        ASSERT_TRUE(fixture.until([&] {
            const auto* theo = fixture.session->person("theo");
            return theo && theo->speaking == !identities.empty();
        }));
    }
    bool spoken(const std::string& text) const { return fixture.said(text); }

    sonvela::test::TempDir dir;
    hangout::test::SessionFixture fixture;
    app::AppContext context;
    std::vector<ManualTimer*> timers;
    wxFrame* frame = nullptr;
};

// Speaking that comes and goes ten times in a second changes the speaker's row once, and its end
// once more after three seconds of quiet; the member's own row, where the focus sits, is never
// touched, and the list is never rebuilt (a rebuild has the screen reader read the focused row again).
TEST_F(RoomSpeech, SpeakingChangesOnlyTheSpeakersRowAndOncePerHold) {
    auto theo = fixture.space->addParticipant("theo", "Theo");
    ASSERT_TRUE(fixture.joinAndConnect());
    auto* room = openRoom();
    ASSERT_TRUE(fixture.until([&] { return room->roster().count() == 2; }));
    fixture.ui.drain();
    const auto mine = rowOf(*room, "me");
    const auto theos = rowOf(*room, "theo");
    room->peopleList()->select(mine);
    const auto changes = watch(*room->peopleList());

    for (int flip = 0; flip < 10; ++flip) {
        fixture.clock.advance(100ms);
        ASSERT_NO_FATAL_FAILURE(
            speakers(flip % 2 == 0 ? std::vector<std::string>{"theo"} : std::vector<std::string>{}));
    }
    EXPECT_EQ(changes->rebuilds, 0);
    EXPECT_EQ(changes->of(mine), 0) << "the member's own row did not change";
    EXPECT_EQ(changes->of(theos), 1);
    EXPECT_EQ(utf8(room->roster().text(theos)), "Theo, Listener, Currently speaking");
    ASSERT_TRUE(holdTimer().isRunning);
    EXPECT_EQ(holdTimer().last, 3000ms) << "three seconds after the last stop";

    fixture.clock.advance(3s);
    holdTimer().expire();
    EXPECT_EQ(changes->of(theos), 2);
    EXPECT_EQ(utf8(room->roster().text(theos)), "Theo, Listener");
    EXPECT_EQ(changes->of(mine), 0);
    EXPECT_EQ(changes->rebuilds, 0);
    EXPECT_FALSE(holdTimer().isRunning);
    EXPECT_EQ(room->peopleList()->selection(), mine);

    // Someone arriving adds a row; the list is not rebuilt and keeps the selection.
    auto lupe = fixture.space->addParticipant("lupe", "Lupe");
    ASSERT_TRUE(fixture.until([&] { return room->roster().count() == 3; }));
    EXPECT_EQ(changes->rebuilds, 0);
    EXPECT_EQ(room->peopleList()->selectedKey(), "me");
}

// The room opens before its people are known: its list, where the focus lands, says they are loading
// rather than reading as an empty table, and holds them once they come.
TEST_F(RoomSpeech, ThePeopleListSaysItIsLoadingUntilThePeopleCome) {
    auto theo = fixture.space->addParticipant("theo", "Theo");
    fixture.service.hold(fixture.route("POST", "/token"));
    fixture.session->join(hangout::test::kHangout, "Book club");
    auto* room = openRoom();
    fixture.ui.drain();
    EXPECT_EQ(room->focusTarget(), room->peopleList()->window());
    ASSERT_EQ(room->roster().count(), 1u);
    EXPECT_EQ(utf8(room->roster().text(0)), "Loading people");
    EXPECT_EQ(utf8(room->roster().cellText(0, 0)), "Loading people");
    EXPECT_EQ(room->peopleList()->selection(), std::optional<std::size_t>(0));

    fixture.service.release(fixture.route("POST", "/token"));
    ASSERT_TRUE(fixture.until([&] { return room->roster().people.size() == 2; }));
    fixture.ui.drain();
    EXPECT_EQ(room->roster().count(), 2u);
    for (std::size_t row = 0; row < room->roster().count(); ++row)
        EXPECT_NE(utf8(room->roster().text(row)), "Loading people");
    EXPECT_EQ(utf8(room->statusLine()->GetLabel()), "Connected, 2 here");
    EXPECT_TRUE(room->peopleList()->selection().has_value());
}

// The owner joins on the stage with the microphone muted, and every control says so; the mixer's
// box is named after the sound it switches, not "On".
TEST_F(RoomSpeech, TheOwnersMicrophoneShowsMutedAndTheMixersBoxIsNamedAfterIt) {
    ASSERT_TRUE(joinAsOwner());
    auto* room = openRoom();
    room->toggleMixer(true, false);
    EXPECT_EQ(utf8(room->primaryButton()->GetLabel()), "Unmute microphone");
    auto* box = room->mixerStrip().checkBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetValue());
    EXPECT_EQ(a11y::accessibleName(box), "Microphone on");
    const auto mic = utf8(room->mixerSource().text(0));
    EXPECT_EQ(mic.rfind("Microphone, 100%, ", 0), 0u) << mic;
    EXPECT_NE(mic.find("muted"), std::string::npos) << mic;

    wxCommandEvent press(wxEVT_BUTTON, room->primaryButton()->GetId());
    press.SetEventObject(room->primaryButton());
    room->primaryButton()->ProcessWindowEvent(press);
    EXPECT_EQ(fixture.announcer.lastText(), "Microphone on");
    EXPECT_EQ(utf8(room->primaryButton()->GetLabel()), "Mute microphone");
    EXPECT_TRUE(box->GetValue());
}

// A microphone that never opened leaves the member muted, whatever was asked: the button offers to
// unmute, as the member's row says "Muted".
TEST_F(RoomSpeech, AMicrophoneThatNeverOpenedIsOfferedToUnmute) {
    fixture.mic->failOpens = 2;
    fixture.service.set(fixture.route("GET"),
                        {200, hangout::test::envelope({{"id", hangout::test::kHangout},
                                                       {"title", "Book club"},
                                                       {"owner", hangout::test::profile("me", "Me")}})});
    ASSERT_TRUE(fixture.joinAndConnect());
    auto* room = openRoom();
    // The owner goes on stage once the hangout's details are in, which may be after the connect.
    ASSERT_TRUE(fixture.until([&] { return fixture.session->onStage() && fixture.mic->openCount() == 1; }));
    ASSERT_FALSE(fixture.session->publishing());
    EXPECT_EQ(utf8(room->primaryButton()->GetLabel()), "Unmute microphone");

    // Unmuting tries the microphone again; it fails again, and the member is still muted.
    wxCommandEvent press(wxEVT_BUTTON, room->primaryButton()->GetId());
    press.SetEventObject(room->primaryButton());
    room->primaryButton()->ProcessWindowEvent(press);
    ASSERT_TRUE(fixture.until([&] { return fixture.mic->openCount() == 2; }));
    ASSERT_FALSE(fixture.session->publishing());
    // Someone arriving redraws the room from the session as it now stands.
    auto theo = fixture.space->addParticipant("theo", "Theo");
    ASSERT_TRUE(fixture.until([&] { return room->roster().count() == 2; }));
    const auto row = utf8(room->roster().text(rowOf(*room, "me")));
    EXPECT_NE(row.find("Muted"), std::string::npos) << row;
    EXPECT_EQ(utf8(room->primaryButton()->GetLabel()), "Unmute microphone");
}

namespace {
void toggleBox(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(on ? 1 : 0);
    event.SetEventObject(box);
    box->ProcessWindowEvent(event);
}
} // namespace

// With a screen reader running, a change that the focused control shows itself (a box switched, a
// row's level or volume) is left to the reader; what the control cannot show is still said.
TEST_F(RoomSpeech, WithAScreenReaderTheFocusedControlsOwnChangesAreLeftToIt) {
    ASSERT_TRUE(joinAsOwner());
    auto theo = fixture.space->addParticipant("theo", "Theo");
    ASSERT_TRUE(fixture.session->addSource({hangout::ExtraInput::Kind::Device, "Desk mic", 1.0f, true}));
    fixture.session->setSendExtras(true);
    ASSERT_TRUE(fixture.session->sendExtras());
    auto* room = openRoom();
    room->toggleMixer(true, false);
    ASSERT_TRUE(fixture.until([&] { return room->roster().count() == 2; }));
    fixture.announcer.screenReader = true;
    fixture.announcer.spoken.clear();

    auto* box = room->sendExtrasBox();
    box->SetFocus();
    ASSERT_TRUE(sonvela::test::pumpUntil([&] { return wxWindow::FindFocus() == box; }));
    toggleBox(box, false);
    EXPECT_FALSE(fixture.session->sendExtras());
    EXPECT_TRUE(fixture.announcer.spoken.empty()) << fixture.announcer.lastText(); // "Extra sources off"

    room->mixerList()->focus();
    ASSERT_TRUE(
        sonvela::test::pumpUntil([&] { return wxWindow::FindFocus() == room->mixerList()->window(); }));
    const auto rows = room->mixerSource().rows; // a copy: each change makes the rows anew
    ASSERT_EQ(rows.size(), 2u);
    room->setGain(rows[0], 110);
    room->toggleSource(rows[1]);
    EXPECT_TRUE(fixture.announcer.spoken.empty()) << fixture.announcer.lastText(); // "Microphone, 110%"

    room->peopleList()->focus();
    ASSERT_TRUE(
        sonvela::test::pumpUntil([&] { return wxWindow::FindFocus() == room->peopleList()->window(); }));
    room->stepPersonVolume(*fixture.session->person("theo"), 10);
    EXPECT_TRUE(fixture.announcer.spoken.empty()) << fixture.announcer.lastText(); // "Theo, 110%"
    EXPECT_NE(utf8(room->roster().text(rowOf(*room, "theo"))).find("volume 110%"), std::string::npos);

    // The box turned on again with every source off stays off, and says why.
    box->SetFocus();
    ASSERT_TRUE(sonvela::test::pumpUntil([&] { return wxWindow::FindFocus() == box; }));
    toggleBox(box, true);
    EXPECT_FALSE(box->GetValue());
    EXPECT_EQ(fixture.announcer.lastText(),
              "Every extra source is off. Turn one on in the mixer, Control Shift X.");
}

TEST_F(RoomSpeech, AMessageSentIsConfirmed) {
    fixture.service.set(fixture.route("POST", "/chat"),
                        {200, hangout::test::envelope({{"message",
                                                        {{"id", "m1"},
                                                         {"content", "hello"},
                                                         {"created_at", "2026-01-01T00:00:00Z"},
                                                         {"hangout_id", hangout::test::kHangout},
                                                         {"sender", {{"id", "me"}}}}}})});
    ASSERT_TRUE(fixture.joinAndConnect());
    auto* room = openRoom();
    room->composer()->ChangeValue(" hello ");
    room->sendChat();
    ASSERT_TRUE(fixture.until([&] { return spoken("Message sent"); }));
    EXPECT_EQ(utf8(room->chat().text(0)), "You, hello");
    EXPECT_TRUE(room->composer()->IsEmpty());
}

// While no sound comes from anyone who should be heard the status line says so, and once sound
// comes again it says the room as before.
TEST_F(RoomSpeech, TheStatusLineSaysTheSoundStoppedWhileItIsGoneAndTheRoomAgainAfter) {
    auto eve = fixture.space->addParticipant("eve", "Eve");
    eve->publishMic(false);
    ASSERT_TRUE(fixture.joinAndConnect());
    ASSERT_TRUE(fixture.until([&] { return fixture.stage->voice("eve") != nullptr; }));
    auto* room = openRoom();
    ASSERT_TRUE(fixture.until([&] { return room->roster().count() == 2; }));
    const auto status = [&] { return utf8(room->statusLine()->GetLabelText()); };
    // Every 250 ms the main window ticks; while sound comes, a frame of it reaches the voice first.
    const auto ticks = [&](std::chrono::milliseconds span, bool sound) {
        for (auto passed = 0ms; passed < span; passed += 250ms) {
            if (sound) {
                auto voice = fixture.stage->voice("eve");
                ASSERT_TRUE(voice);
                voice->peak = 0.0f;
                ASSERT_TRUE(fixture.space->waitFor([&] {
                    eve->feed(rtc::AudioFrame(std::vector<int16_t>(960, 900), 48000, 2, 480));
                    return voice->peak.load() > 0.0f;
                }));
            }
            fixture.clock.advance(250ms);
            fixture.session->tick();
            fixture.ui.drain();
        }
    };
    ASSERT_NO_FATAL_FAILURE(ticks(3s, true));
    EXPECT_EQ(status(), "Connected, 2 here");

    ASSERT_NO_FATAL_FAILURE(ticks(6s, false));
    ASSERT_TRUE(fixture.session->soundStopped());
    EXPECT_EQ(status(), "Sound stopped, reconnecting\u2026");

    ASSERT_NO_FATAL_FAILURE(ticks(1s, true));
    ASSERT_FALSE(fixture.session->soundStopped());
    EXPECT_EQ(status(), "Connected, 2 here");
}

// The note under the New hangout form is said with the title box, where the dialog opens; a title
// left empty is said and also shown, and the title box says it again.
TEST_F(RoomSpeech, TheNewHangoutFormSaysItsNoteAndShowsWhyItWasNotSent) {
    auto authTransport = std::make_shared<sonvela::test::FakeHttpTransport>();
    authTransport->respond(200, nlohmann::json{{"access_token", "access-1"},
                                               {"refresh_token", "refresh-2"},
                                               {"expires_in", 3600},
                                               {"user", {{"id", "me"}, {"email", "me@example.test"}}}}
                                    .dump());
    auto store = std::make_shared<auth::MemoryTokenStore>();
    store->storeRefreshToken("tests", "refresh-1");
    auth::AuthServices services;
    services.http = authTransport;
    services.store = store;
    services.clock = &fixture.clock;
    auth::AuthManager auth(fixture.executor, auth::AuthConfig{"https://auth.example.test", "anon"}, "tests",
                           std::move(services));
    bool restored = false;
    auth.restore([&](bool) { restored = true; });
    ASSERT_TRUE(fixture.until([&] { return restored; }));
    ASSERT_EQ(auth.state(), auth::AuthState::SignedIn);
    context.auth = &auth;
    sonvela::test::StandInServices standIns;
    standIns.fill(context);

    auto* list = new HangoutsView(frame, context, [](const std::string&, const std::string&) {});
    list->init();
    std::string description, refused, problem;
    bool problemShown = false;
    hangoutDialogHook() = [&](kit::FormDialog& dialog) {
        dialog.CallAfter([&] {
            auto* title = dialog.FindWindow("title");
            auto* line = dynamic_cast<wxStaticText*>(dialog.FindWindow("problem"));
            auto* ok = dialog.FindWindow(wxID_OK);
            if (title && line && ok) {
                description = a11y::accessibleDescription(title);
                EXPECT_FALSE(line->IsShown());
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                press.SetEventObject(ok);
                ok->ProcessWindowEvent(press);
                refused = a11y::accessibleDescription(title);
                problem = utf8(line->GetLabel());
                problemShown = line->IsShown();
            }
            dialog.EndModal(wxID_CANCEL);
        });
    };
    list->startHangout();
    EXPECT_EQ(description, "Hangouts are currently public for everyone.");
    EXPECT_TRUE(spoken("A title is required."));
    EXPECT_TRUE(problemShown);
    EXPECT_EQ(problem, "A title is required.");
    EXPECT_EQ(refused, "A title is required. Hangouts are currently public for everyone.");
    list->Destroy();
    context.auth = nullptr;
}

} // namespace
} // namespace sonvela::ui
