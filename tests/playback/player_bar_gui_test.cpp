/*
 * Checks the player bar in real windows: when it shows and hides, what its labels say, which
 * changes reach a screen reader or the announcer, and how typed keys move the volume. The tests
 * act on the controller or on the bar's controls and expect the other side to follow. Two kinds of
 * waiting are mixed: rig.pumpUntil drains service callbacks, while test::pumpUntil is used for
 * focus, visibility and typed keys. A control must be on screen before it can take the focus, so
 * the tests with a ShownBar play first, lay out, wait and only then focus. The closing order is
 * stop, drain, shut the client down.
 */
#include "playback/ui/player_bar.h"

#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "playback_rig.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/ui_queue.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <string>

namespace sonvela::ui {
namespace {

TEST(PlayerBarGui, ShowsWhileAVoxletIsCurrentAndReportsLostFocus) {
    test::UiQueue queue;
    Executor pool(queue.poster(), 1);
    test::FakeHttpTransport fake;
    // The address request gets a failure, but its callback sits in the queue until the drain at
    // the end, so v1 stays current while the bar is checked.
    fake.respond(500, "{}");
    api::NoTokenSource none;
    api::ApiClient api(pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"});
    test::ManualClock clock;
    audio::ContentPlayer player;
    playback::PlaybackController controller(api, player, clock);
    a11y::RecordingAnnouncer announcer;

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    auto* bar = new PlayerBar(frame, controller, announcer);
    // One entry for each change of visibility; the value tells whether hiding the bar took the
    // focus away.
    std::vector<bool> visibility;
    bar->onVisibilityChanged = [&](bool focusLost) { visibility.push_back(focusLost); };
    frame->Show();
    EXPECT_FALSE(bar->IsShown());

    sdk::models::Voxlet v;
    v.public_id = "v1";
    // Outer spaces and an ampersand test the label: GetLabelText() drops mnemonic markers, so the
    // & is in the text read back only if the bar escaped it.
    v.title = "  Salt & pepper ";
    v.author.username = "ana";
    controller.play(v);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->playButton()->GetLabel(), "Play");
    wxStaticText* title = nullptr;
    for (auto* child : bar->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabelText().StartsWith("ana"))
            title = text;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetLabelText(), "ana: Salt & pepper");

    bar->playButton()->SetFocus();
    // Not asserted, since a display may withhold the focus; the outcome becomes the value expected
    // of the second visibility report.
    const bool focused = test::pumpUntil([&] { return wxWindow::FindFocus() == bar->playButton(); });
    controller.stop();
    EXPECT_FALSE(bar->IsShown());
    ASSERT_EQ(visibility.size(), 2u);
    EXPECT_FALSE(visibility[0]);
    EXPECT_EQ(visibility[1], focused); // the bar hid with the focus inside it

    queue.drain();
    api.shutdown();
}

namespace {
// Has the signature of a GObject notify handler; data must point to an int that outlives the
// connection.
void countValueChange(GObject*, GParamSpec*, gpointer data) {
    ++*static_cast<int*>(data);
}
} // namespace

/// The bar alone in a shown frame, which goes with it.
struct ShownBar {
    // The sizer makes the bar fill the frame. The bar is a child window, so wx deletes it together
    // with the frame and it needs no delete of its own.
    ShownBar(playback::PlaybackController& controller, a11y::Announcer& announcer)
        : frame(new wxFrame(nullptr, wxID_ANY, "bar", wxPoint(0, 0), wxSize(600, 160))),
          bar(new PlayerBar(frame, controller, announcer)) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(bar, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    // wx defers the deletion of a top-level window, so pending events are pumped to let it happen
    // while the controller and announcer given to the bar still exist. For that, a ShownBar must
    // be declared after them.
    ~ShownBar() {
        frame->Destroy();
        test::pumpPending();
    }
    // A copy would call Destroy() on the same frame a second time.
    ShownBar(const ShownBar&) = delete;
    ShownBar& operator=(const ShownBar&) = delete;
    wxFrame* frame;
    PlayerBar* bar;
};

TEST(PlayerBarGui, TheFocusedPositionIsToldOnlyWhatTheMembersKeysChange) {
    sv_audio_set_backend("manual");
    test::PlaybackRig rig;
    // Six seconds leave room for the seeks to 1, 2 and 3 s below.
    if (!rig.serveClip(6.0))
        GTEST_SKIP() << "no Opus clip could be written";
    a11y::RecordingAnnouncer announcer;
    ShownBar shown(rig.controller, announcer);
    auto* frame = shown.frame;
    auto* bar = shown.bar;
    rig.controller.play(test::PlaybackRig::voxlet("v1"));
    ASSERT_TRUE(rig.pumpUntil([&] {
        rig.controller.tick();
        return rig.player.status().state == audio::ContentPlayer::Playing;
    }));
    // Sizers pass over hidden windows, and the bar was hidden when the frame was first shown, so
    // it needs a new layout now that a voxlet is current.
    frame->Layout();
    wxSlider* position = bar->positionSlider();
    ASSERT_TRUE(test::pumpUntil([&] { return position->IsShownOnScreen(); }));
    // Once the length is known.
    ASSERT_TRUE(rig.pumpUntil([&] {
        rig.controller.tick();
        bar->refresh();
        return rig.player.status().duration > 0;
    }));
    bar->refresh();
    position->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == position; }));

    AtkObject* atk = gtk_widget_get_accessible(position->GetHandle());
    int told = 0;
    // Connected only once the length is known and the focus has landed, so the changes these cause
    // are not counted.
    const gulong watch =
        g_signal_connect(atk, "notify::accessible-value", G_CALLBACK(countValueChange), &told);
    // The time moving on while the slider has the focus, as play moves it: unsaid.
    for (const double at : {1.0, 2.0, 3.0}) {
        rig.player.seek(at);
        ASSERT_TRUE(rig.pumpUntil([&] {
            rig.controller.tick();
            bar->refresh();
            return rig.player.status().position >= at - 0.1;
        }));
        // The check above reads the position after its own refresh, so one more refresh brings the
        // latest position to the slider before the count is judged.
        bar->refresh();
    }
    EXPECT_EQ(told, 0) << "each second of play was told to the screen reader";

    // The member's own key moves it, and that is told.
    wxKeyEvent right(wxEVT_KEY_DOWN);
    // The event goes straight to the slider's handlers, so this step needs neither xdotool nor an
    // active window.
    right.m_keyCode = WXK_RIGHT;
    position->ProcessWindowEvent(right);
    // The result is dropped; a timeout shows up in the expectation on told.
    rig.pumpUntil([&] {
        bar->refresh();
        return told > 0;
    });
    EXPECT_GE(told, 1);
    // told is a local that goes out of scope before the bar is destroyed, so the handler must not
    // stay connected to it.
    g_signal_handler_disconnect(atk, watch);

    rig.controller.stop();
    rig.ui.drain();
    rig.api.shutdown();
}

// Takes four pairings of focus and screen reader through one pause and one resume each. No frames
// are pulled, so the clip does not run out meanwhile, and each pass leaves the player playing, as
// the next one needs.
TEST(PlayerBarGui, ItsPlayPauseSaysWhatChangedWhereTheFocusedControlDoesNotShowIt) {
    sv_audio_set_backend("manual");
    test::PlaybackRig rig;
    if (!rig.serveClip(6.0))
        GTEST_SKIP() << "no Opus clip could be written";
    a11y::RecordingAnnouncer announcer;
    ShownBar shown(rig.controller, announcer);
    auto* frame = shown.frame;
    auto* bar = shown.bar;
    rig.controller.play(test::PlaybackRig::voxlet("v1"));
    wxButton* button = bar->playButton();
    // Until the bar shows it too: the player may start just after a tick, and the bar hears of it
    // only at the next, so a press before that would find the button's label unturned.
    const auto playing = [&] {
        return rig.pumpUntil([&] {
            rig.controller.tick();
            return rig.player.status().state == audio::ContentPlayer::Playing &&
                   button->GetLabel() == "Pause";
        });
    };
    ASSERT_TRUE(playing());
    frame->Layout();
    wxSlider* position = bar->positionSlider();
    ASSERT_TRUE(test::pumpUntil([&] { return position->IsShownOnScreen(); }));

    using Texts = std::vector<std::string>;
    // paused and resumed are the complete lists of texts expected after each press, so {} means
    // that nothing may be spoken.
    struct Case {
        const char* what;
        bool reader;
        wxWindow* focus;
        Texts paused, resumed;
    };
    const Case cases[] = {
        // The button's label turns (Pause, Play) and a running reader reads it from there.
        {"button, reader", true, button, {}, {}},
        {"button, no reader", false, button, {"Paused"}, {"Playing"}},
        // The slider shows the time, not whether it plays.
        {"slider, reader", true, position, {"Paused"}, {"Playing"}},
        {"slider, no reader", false, position, {"Paused"}, {"Playing"}},
    };
    const auto press = [&](wxWindow* focus) {
        if (focus == button) {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            // A command event made by hand has no source until one is set.
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
        } else {
            wxKeyEvent space(wxEVT_KEY_DOWN);
            space.m_keyCode = WXK_SPACE;
            position->ProcessWindowEvent(space);
        }
    };
    for (const auto& c : cases) {
        announcer.screenReader = c.reader;
        c.focus->SetFocus();
        ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == c.focus; })) << c.what;
        // Cleared after the focus has moved, so anything said on the way is not taken for the
        // answer to the press.
        announcer.spoken.clear();
        press(c.focus);
        // Checked without a tick, as pausing takes effect within the press; the resume below has
        // to be waited for.
        EXPECT_EQ(rig.player.status().state, audio::ContentPlayer::Paused) << c.what;
        EXPECT_EQ(button->GetLabel(), "Play") << c.what;
        EXPECT_EQ(announcer.texts(), c.paused) << c.what;
        announcer.spoken.clear();
        press(c.focus);
        ASSERT_TRUE(playing()) << c.what;
        EXPECT_EQ(button->GetLabel(), "Pause") << c.what;
        EXPECT_EQ(announcer.texts(), c.resumed) << c.what;
    }

    rig.controller.stop();
    rig.ui.drain();
    rig.api.shutdown();
}

// Types real keys, so the toolkit's own slider handling takes part, which events sent by hand
// could pass by. The value makes a round trip: from 50 up by a line and a page, then down by both
// to 50.
TEST(PlayerBarGui, UpTypedOnTheVolumeRaisesIt) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    test::UiQueue queue;
    Executor pool(queue.poster(), 1);
    test::FakeHttpTransport fake;
    // The failure stays in the undrained queue, so the bar remains shown while keys are typed.
    fake.respond(500, "{}");
    api::NoTokenSource none;
    api::ApiClient api(pool, none, fake, api::ApiClient::Config{"https://api.example.com", "k", "c"});
    test::ManualClock clock;
    audio::ContentPlayer player;
    // Set before the bar is built, so that its slider starts at 50.
    player.setVolume(0.5f);
    playback::PlaybackController controller(api, player, clock);
    a11y::RecordingAnnouncer announcer;

    ShownBar shown(controller, announcer);
    auto* frame = shown.frame;
    auto* bar = shown.bar;
    // xdotool types into the window that has the keyboard focus, so the frame has to come forward.
    frame->Raise();
    sdk::models::Voxlet v;
    v.public_id = "v1";
    v.title = "Tide";
    controller.play(v);
    frame->Layout();
    wxSlider* volume = nullptr;
    // The volume slider is recognised by its maximum of 100; were there a second slider with that
    // maximum, the later child would be taken.
    for (auto* child : bar->GetChildren())
        if (auto* slider = dynamic_cast<wxSlider*>(child); slider && slider->GetMax() == 100)
            volume = slider;
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return volume->IsShownOnScreen(); }));
    volume->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == volume; }));
    const int before = volume->GetValue();
    ASSERT_EQ(before, 50);

    // A zero exit says that the key was sent, not that the slider has handled it, hence the waits
    // on the value after typing.
    const auto type = [](const char* key) {
        return std::system((std::string("xdotool key --clearmodifiers ") + key).c_str()) == 0;
    };
    ASSERT_TRUE(type("Up"));
    EXPECT_TRUE(test::pumpUntil([&] { return volume->GetValue() > before; })) << "Up made it quieter";
    EXPECT_EQ(volume->GetValue(), before + volume->GetLineSize());
    // The slider counts in whole percent and the player in fractions, so 50 on the one is 0.5 on
    // the other.
    EXPECT_FLOAT_EQ(player.volume(), float(volume->GetValue()) / 100.0f) << "the player hears it too";
    ASSERT_TRUE(type("Page_Up"));
    EXPECT_TRUE(test::pumpUntil(
        [&] { return volume->GetValue() == before + volume->GetLineSize() + volume->GetPageSize(); }));
    // Both keys go out before the wait, which looks only for the final value and not for the step
    // between.
    ASSERT_TRUE(type("Down"));
    ASSERT_TRUE(type("Page_Down"));
    EXPECT_TRUE(test::pumpUntil([&] { return volume->GetValue() == before; }));
    EXPECT_FLOAT_EQ(player.volume(), 0.5f);

    controller.stop();
    queue.drain();
    api.shutdown();
}

} // namespace
} // namespace sonvela::ui
