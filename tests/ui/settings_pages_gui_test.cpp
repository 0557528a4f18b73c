// The settings pages that keep local preferences, under Xvfb: the interface sounds, the game sounds,
// the speech output and the audio devices. Their apply and preview timers are fired by hand.

#include "a11y/espeak_backend.h"
#include "a11y/prism_announcer.h"
#include "a11y/recording_backend.h"
#include "a11y/speechd_backend.h"
#include "audio/device_choice.h"
#include "context/app_sounds.h"
#include "settings_gui_fixture.h"
#include "support/screen_reader.h"
#include "ui/games/game_sounds.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace sonvela::ui {
namespace {

using servicetest::utf8;

// Each test hands the same number to run and to pageAt, so the page that is opened is also the
// page that is searched. The values must follow the numbering those two helpers use.
constexpr int kAudio = 2, kGames = 4, kAnnouncements = 5, kSounds = 6;

// wxSlider::SetValue sends no event, so the move is made in two parts: the new position first,
// then a hand-built wxEVT_SLIDER. A handler finds the same number whether it asks the slider or
// the event.
void slide(wxSlider* slider, int value) {
    slider->SetValue(value);
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    moved.SetInt(value);
    moved.SetEventObject(slider);
    // Handlers run before this call returns, so a test can look at timers and settings on its next
    // line.
    slider->ProcessWindowEvent(moved);
}

// As with slide, setting the box from code tells nobody; the event that follows does. The box is
// set first so that a handler reading it sees the new state.
void tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent changed(wxEVT_CHECKBOX, box->GetId());
    // wxCommandEvent::IsChecked reads this integer, so it has to agree with the box.
    changed.SetInt(on ? 1 : 0);
    changed.SetEventObject(box);
    box->ProcessWindowEvent(changed);
}

// Reads column 0 of each row from the model, not from the screen, so rows scrolled out of view
// count too. The model must be a wxDataViewVirtualListModel: the static_cast doesn't check it.
std::vector<std::string> rowTexts(wxDataViewCtrl* view) {
    std::vector<std::string> rows;
    auto* model = view->GetModel();
    const auto count = static_cast<wxDataViewVirtualListModel*>(model)->GetCount();
    for (unsigned i = 0; i < count; ++i) {
        wxVariant value;
        model->GetValue(value, static_cast<wxDataViewVirtualListModel*>(model)->GetItem(i), 0);
        rows.push_back(utf8(value.GetString()));
    }
    return rows;
}

using SettingsPagesGui = SettingsGui;

// Opens the settings once for each stored value. A fraction becomes a percentage held within the
// slider's range: 0.5 shows 50, 1.7 stops at 100, 0.004 comes to 0, and a missing entry counts as
// full volume.
TEST_F(SettingsPagesGui, TheSoundsSliderStartsFromTheStoredVolume) {
    struct Case {
        std::optional<double> stored;
        int shown;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, 100}, {0.5, 50}, {1.7, 100}, {0.004, 0}}) {
        // Without a stored value the case means that there is no entry at all, so whatever was
        // there has to go first.
        m_config->DeleteEntry("/Sounds/Volume");
        if (c.stored)
            m_config->Write("/Sounds/Volume", *c.stored);
        // No case expects -1, so a step that never ran fails the comparison below.
        int shown = -1;
        run(kSounds, {{isOpen, [&] { shown = named<wxSlider>(pageAt(kSounds), "volume")->GetValue(); }}});
        EXPECT_EQ(shown, c.shown) << (c.stored ? *c.stored : -1.0);
    }
}

TEST_F(SettingsPagesGui, TheSoundsPageSwitchesPlaysAndPreviewsOnceTheVolumeSettles) {
    // Comes before run, so that the timer the page uses is one the test can look up with timersOf
    // and fire itself.
    handTimers();
    auto& previewed = standIns.sounds.previewed;
    std::vector<std::string> before, after;
    bool ctrlSpaceTaken = true;
    run(kSounds, {{isOpen, [&] {
                       auto* page = pageAt(kSounds);
                       auto* list = firstOf<wxDataViewCtrl>(page);
                       before = rowTexts(list);
                       auto* model = static_cast<wxDataViewVirtualListModel*>(list->GetModel());
                       list->Select(model->GetItem(2));
                       // The page is told of the selection by a hand-built event, so that the key
                       // presses and the play button act on row 2, New voxlet.
                       wxDataViewEvent moved(wxEVT_DATAVIEW_SELECTION_CHANGED, list, model->GetItem(2));
                       list->ProcessWindowEvent(moved);
                       pressKey(list, WXK_SPACE, wxMOD_CONTROL);
                       // Has to be read between the two key presses: the plain Space writes this
                       // very entry, after which its presence would say nothing about Ctrl+Space.
                       ctrlSpaceTaken = m_config->HasEntry("/Sounds/new-voxlet");
                       pressKey(list, WXK_SPACE);
                       after = rowTexts(list);
                       // A switched-off sound still plays when asked for.
                       click(named<wxButton>(page, "play"));
                       auto* volume = named<wxSlider>(page, "volume");
                       for (int value : {90, 80, 70})
                           slide(volume, value);
                       // Three moves leave one timer, so each move restarts it and none adds
                       // another. A failed ASSERT leaves only this lambda; the checks after run
                       // still take place.
                       ASSERT_EQ(timersOf(page).size(), 1u);
                       EXPECT_TRUE(timersOf(page)[0]->running());
                       EXPECT_EQ(timersOf(page)[0]->last, std::chrono::milliseconds(250));
                       // The one entry so far is the play button's. Firing the timer adds the
                       // second, which makes the two New voxlet entries expected at the end.
                       EXPECT_EQ(previewed.size(), 1u) << "no preview while the slider moves";
                       timersOf(page)[0]->expire();
                   }}});
    EXPECT_EQ(before,
              (std::vector<std::string>{"New message, on", "New notification, on", "New voxlet, on"}));
    EXPECT_FALSE(ctrlSpaceTaken) << "Space with Ctrl passes on";
    EXPECT_EQ(after[2], "New voxlet, off");
    // The default is true, so false can only come from a stored entry.
    EXPECT_FALSE(m_config->ReadBool("/Sounds/new-voxlet", true));
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "New voxlet off");
    EXPECT_EQ(previewed, (std::vector<app::AppSound>{app::AppSound::NewVoxlet, app::AppSound::NewVoxlet}));
    // Of 90, 80 and 70 the last one stands, stored as a fraction: 70 / 100 = 0.7. The default of
    // -1 would show that nothing was written.
    EXPECT_DOUBLE_EQ(m_config->ReadDouble("/Sounds/Volume", -1), 0.7);
}

TEST_F(SettingsPagesGui, WithAScreenReaderASwitchedSoundIsSaidByTheReaderAlone) {
    // The reader says the focused row's new text ("New message, off") and the switch's new name.
    announcer.screenReader = true;
    std::vector<std::string> after;
    run(kSounds, {{isOpen, [&] {
                       auto* list = firstOf<wxDataViewCtrl>(pageAt(kSounds));
                       list->SetFocus();
                       // Focus may arrive only after pending events are handled, so the key waits
                       // until the list really has it.
                       test::pumpUntil([&] { return wxWindow::FindFocus() == list; });
                       pressKey(list, WXK_SPACE);
                       after = rowTexts(list);
                   }}});
    EXPECT_EQ(after[0], "New message, off");
    // Other announcements are allowed here; only this sentence, which would repeat the reader, is
    // not. It has no comma, unlike the row's text.
    for (const auto& said : announcer.spoken)
        EXPECT_NE(said.text, "New message off");
}

TEST_F(SettingsPagesGui, GameSoundsPreviewOnlyWhenOnAndAfterTheLastChange) {
    handTimers();
    const SoundBank bank{{"tap-soft", {"tap-soft-1"}}};
    std::vector<float> played;
    std::vector<feedtest::ManualTimer*> paceTimers;
    // The page gets a real GameSounds whose ports are stubs, so the decision to play is the real
    // one and only the playing is replaced. The ports point at bank and other locals of this test,
    // which outlive the run below.
    settingsSeams().gameSounds = [&](app::AppContext&) {
        GameSoundPorts ports;
        ports.bank = &bank;
        // The bank holds a single clip for its one sound, so 0 is the only index that fits.
        ports.pick = [](std::size_t) { return std::size_t{0}; };
        ports.timers = feedtest::manualTimers(paceTimers);
        ports.hangoutActive = [] { return false; };
        ports.readEntry = [](const std::string&) { return std::optional(std::vector<uint8_t>{1, 2, 3}); };
        // The bytes are ignored; the volume alone shows whether a preview was played and how loud.
        ports.playOwn = [&](std::vector<uint8_t>, float volume) { played.push_back(volume); };
        return std::make_unique<GameSounds>(std::move(ports));
    };
    m_config->Write("/Games/SoundVolume", 1.7);
    int shownVolume = -1;
    // Starts at a count that the steps can't give, so the 0 expected later proves that the step
    // was reached.
    std::size_t playedWhileOff = 99;
    run(kGames, {{isOpen, [&] {
                      auto* page = pageAt(kGames);
                      auto* volume = named<wxSlider>(page, "volume");
                      shownVolume = volume->GetValue();
                      // Fetched before anything is changed, so the timer must exist as soon as the
                      // page is open; at throws if it doesn't. Later changes are expected to reuse
                      // it.
                      auto& preview = *timersOf(page).at(0);
                      tick(named<wxCheckBox>(page, "sounds"), false);
                      EXPECT_FALSE(preview.running()) << "turning the sounds off previews nothing";
                      slide(volume, 30);
                      preview.expire();
                      // Taken before the sounds go back on, because the later preview lands in the
                      // same vector.
                      playedWhileOff = played.size();
                      tick(named<wxCheckBox>(page, "sounds"), true);
                      slide(volume, 40);
                      slide(volume, 50);
                      EXPECT_EQ(preview.last, std::chrono::milliseconds(250));
                      preview.expire();
                  }}});
    EXPECT_EQ(shownVolume, 100) << "a stored 1.7 is clamped";
    EXPECT_EQ(playedWhileOff, 0u);
    // Switching on, 40 and 50 are three changes before one expiry, so one sound plays, at the last
    // value: 50 / 100. A float holds 0.5 exactly, so comparing with == works.
    EXPECT_EQ(played, (std::vector<float>{0.5f}));
    EXPECT_TRUE(m_config->ReadBool("/Games/Sounds", false));
    EXPECT_DOUBLE_EQ(m_config->ReadDouble("/Games/SoundVolume", -1), 0.5);
}

/// Two speech outputs, of which "speech-dispatcher" never starts.
class TwoOutputs final : public a11y::Announcer {
public:
    void speak(const std::string& text, int mode) override { spoken.push_back({text, mode}); }
    void stop() override {}
    std::string backendName() override { return m_using; }
    std::vector<std::string> backendNames() override { return {"espeak-ng", "speech-dispatcher"}; }
    // A refusal leaves m_using as it was, so the earlier output stays in use. An empty name asks
    // for the automatic choice, which here is espeak-ng.
    bool selectBackend(const std::string& name) override {
        if (name == "speech-dispatcher")
            return false;
        m_using = name.empty() ? "espeak-ng" : name;
        return true;
    }
    std::string lastText() override { return spoken.empty() ? "" : spoken.back().text; }
    std::vector<a11y::RecordingAnnouncer::Spoken> spoken;

private:
    std::string m_using = "espeak-ng";
};

TEST_F(SettingsPagesGui, ASpeechOutputIsStoredOnlyOnceItStarted) {
    handTimers();
    TwoOutputs outputs;
    context.announcer = &outputs;
    // The number chosen is a position in the choice: 0 is Automatic, and the names from
    // backendNames follow, so 1 is espeak-ng and 2 is speech-dispatcher.
    struct Case {
        const char* stored;
        int chosen;
        bool closeBeforeTheDelay;
        const char* storedAfter; ///< "" when deleted
        int shownAfter;
        const char* label;
        a11y::RecordingAnnouncer::Spoken said;
    };
    // In the last case position 2 is picked while espeak-ng is stored. selectBackend returns
    // false, so the entry keeps espeak-ng, the choice returns to 1, and the failure is spoken as
    // an interruption where the successes are queued.
    const std::vector<Case> cases{
        {"espeak-ng",
         0,
         false,
         "",
         0,
         "Announcements go through espeak-ng.",
         {"Announcements go through espeak-ng.", a11y::kQueue}},
        {"",
         1,
         true,
         "espeak-ng",
         1,
         "Announcements go through espeak-ng.",
         {"Announcements go through espeak-ng.", a11y::kQueue}},
        {"espeak-ng",
         2,
         false,
         "espeak-ng",
         1,
         "Announcements go through espeak-ng.",
         {"speech-dispatcher didn't start.", a11y::kInterrupt}},
    };
    for (const auto& c : cases) {
        if (*c.stored)
            m_config->Write("/Announcements/Output", c.stored);
        else
            m_config->DeleteEntry("/Announcements/Output");
        // One announcer serves all the cases, so its record is emptied to keep an earlier sentence
        // from passing for this one.
        outputs.spoken.clear();
        int shown = -1;
        std::string label;
        run(kAnnouncements, {{isOpen, [&] {
                                  auto* page = pageAt(kAnnouncements);
                                  choose(named<wxChoice>(page, "output"), c.chosen);
                                  if (c.closeBeforeTheDelay)
                                      return; // the page applies it as it goes
                                  // Fires the delay by hand. The choice and the label are read
                                  // afterwards, so they show the page once the attempt is over.
                                  timersOf(page).back()->expire();
                                  shown = named<wxChoice>(page, "output")->GetSelection();
                                  label = utf8(named<wxStaticText>(page, "speaking")->GetLabel());
                              }}});
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(utf8(m_config->Read("/Announcements/Output", "")), c.storedAfter);
        // Read returns "" both for a missing entry and for an empty one; HasEntry tells them
        // apart.
        if (!*c.storedAfter) {
            EXPECT_FALSE(m_config->HasEntry("/Announcements/Output")) << "Automatic deletes the entry";
        }
        // A case that closes early returns before reading the controls, so shown is still -1 and
        // there is nothing to compare.
        if (!c.closeBeforeTheDelay) {
            EXPECT_EQ(shown, c.shownAfter);
            EXPECT_EQ(label, c.label);
        }
        ASSERT_FALSE(outputs.spoken.empty());
        EXPECT_EQ(outputs.spoken.back().text, c.said.text);
        EXPECT_EQ(outputs.spoken.back().mode, c.said.mode);
    }
}

TEST_F(SettingsPagesGui, AnOutputPutBackBeforeItsDelayWritesAndReopensNothing) {
    handTimers();
    audio::setOutputDeviceName("Desk speakers");
    int reopened = 0;
    settingsSeams().audio.captureNames = [] { return std::vector<std::string>{}; };
    settingsSeams().audio.playbackNames = [] { return std::vector<std::string>{"Desk speakers", "Headset"}; };
    settingsSeams().audio.reopenOutput = [&](app::AppContext&) { ++reopened; };
    struct Case {
        std::vector<int> choices;
        bool closeBeforeTheDelay;
        std::string output; ///< the process-wide name afterwards
        int reopens;
    };
    // Each case starts from the device name the one before it left. The first stays on Desk
    // speakers, the second moves to Headset, and so the third, going from Headset to System
    // default, is a change and reopens the output.
    const std::vector<Case> cases{
        {{2, 1}, false, "Desk speakers", 0}, // Headset, then back before 400 ms
        {{2}, true, "Headset", 1},           // closed within 400 ms: still applied
        {{0}, false, "", 1},                 // System default is stored as an empty name
    };
    for (const auto& c : cases) {
        m_config->DeleteEntry("/Audio/Output");
        reopened = 0;
        std::size_t microphones = 0;
        int shown = -1;
        run(kAudio, {{isOpen, [&] {
                          auto* page = pageAt(kAudio);
                          microphones = named<wxChoice>(page, "microphone")->GetCount();
                          auto* output = named<wxChoice>(page, "output");
                          shown = output->GetSelection();
                          for (int selection : c.choices)
                              choose(output, selection);
                          if (!c.closeBeforeTheDelay)
                              timersOf(page).back()->expire();
                      }}});
        SCOPED_TRACE(c.choices.front());
        EXPECT_EQ(microphones, 1u) << "only System default without capture devices";
        EXPECT_EQ(audio::outputDeviceName(), c.output);
        EXPECT_EQ(reopened, c.reopens);
        EXPECT_EQ(m_config->HasEntry("/Audio/Output"), c.reopens > 0) << "written only when it changed";
        if (c.reopens > 0) {
            // The default "?" separates a stored empty name, which stands for System default, from
            // an entry that isn't there.
            EXPECT_EQ(utf8(m_config->Read("/Audio/Output", "?")), c.output);
        }
        // The checks above don't stop the test, so the expected name is set here to give the next
        // case its proper start even after a failure.
        audio::setOutputDeviceName(c.output);
        // c refers to the element itself, so comparing addresses picks out the first case, the one
        // that starts from the name set at the top.
        if (&c == &cases.front()) {
            EXPECT_EQ(shown, 1) << "the choice starts from the process-wide name";
        }
    }
    // The name belongs to the whole process and would carry over into later tests.
    audio::setOutputDeviceName("");
}

TEST_F(SettingsPagesGui, TheAudioPageReadsItsStoredChoicesWithinTheirRanges) {
    struct Case {
        double level;
        long skip;
        int slider;
        int skipShown;
    };
    // The level slider runs from 0 to 200 percent: 3.5 stops at 200, -1 at 0, and 0.5 shows 50. A
    // skip of 5 shows at position 0, 7 at position 1 and 30 at position 3.
    for (const auto& c : std::vector<Case>{{3.5, 7, 200, 1}, {-1, 30, 0, 3}, {0.5, 5, 50, 0}}) {
        m_config->Write("/Audio/Level", c.level);
        m_config->Write("/Player/Skip", c.skip);
        int slider = -1, skip = -1;
        run(kAudio, {{isOpen, [&] {
                          auto* page = pageAt(kAudio);
                          slider = named<wxSlider>(page, "level")->GetValue();
                          skip = named<wxChoice>(page, "skip")->GetSelection();
                      }}});
        EXPECT_EQ(slider, c.slider) << c.level;
        EXPECT_EQ(skip, c.skipShown) << c.skip;
        EXPECT_EQ(m_config->ReadLong("/Player/Skip", 0), c.skip) << "nothing written until changed";
    }
    // The loop leaves a level of 0.5 and a skip of 5, so the values chosen here differ from both
    // and have to be written by the page.
    run(kAudio, {{isOpen, [&] {
                      auto* page = pageAt(kAudio);
                      choose(named<wxChoice>(page, "skip"), 3);
                      slide(named<wxSlider>(page, "level"), 0);
                      tick(named<wxCheckBox>(page, "mono"), true);
                  }}});
    EXPECT_EQ(m_config->ReadLong("/Player/Skip", 0), 30);
    EXPECT_DOUBLE_EQ(m_config->ReadDouble("/Audio/Level", -1), 0.0);
    EXPECT_TRUE(m_config->ReadBool("/Audio/Mono", false));
    // Nothing here touches the microphone choice; its entry is expected because changing the level
    // or mono writes it as well.
    EXPECT_TRUE(m_config->HasEntry("/Audio/Microphone")) << "the three recording keys go together";
}

/// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied into a string before setenv runs, since setenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        // An empty m_old means the variable wasn't set before, so it is removed again. One that
        // was set to an empty text is put back as such.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(SettingsPagesGui, ASpeechOutputThatDoesNotStartIsPutBackAndSpeechGoesOn) {
    // The real speech-dispatcher output with no daemon to reach: its socket would lie under a plain
    // file, where neither a running daemon nor one it starts for itself can be.
    test::TempDir speechd;
    std::ofstream(speechd.path() / "file") << "";
    // Declared before the announcer, so the address is in place when the output tries to start
    // and, as locals go in reverse order, is put back only after the announcer is gone.
    ScopedVariable address("SPEECHD_ADDRESS", "unix_socket:" + (speechd.path() / "file" / "socket").string());
    auto reader = std::make_shared<a11y::RecordingSpeech>();
    reader->name = "reader";
    std::vector<a11y::SpeechOutput> outputs{
        {"speech-dispatcher", true, [] { return a11y::makeSpeechDispatcherBackend(); }},
        a11y::recordingOutput(reader)};
    a11y::PrismAnnouncer prism(std::make_unique<a11y::SpeechRegistry>(std::move(outputs)));
    // Outputs start on the speech thread, so the name in use is settled only once that thread is
    // idle.
    ASSERT_TRUE(prism.waitUntilIdle(std::chrono::seconds(30)));
    ASSERT_EQ(prism.backendName(), "reader") << "automatic passes the daemon by";
    context.announcer = &prism;
    handTimers();
    m_config->DeleteEntry("/Announcements/Output");

    // What the reader was asked to say, read once the speech thread is idle.
    auto heard = [&](const std::string& text) -> std::optional<bool> {
        // A wait of zero makes this a poll that never holds up the window. A busy thread and a
        // text not yet spoken both give nullopt, so a step waiting on it simply asks again.
        // Otherwise the result is the announcement's interrupt flag.
        if (!prism.waitUntilIdle(std::chrono::milliseconds(0)))
            return std::nullopt;
        for (const auto& said : reader->spoken)
            if (said.text == text)
                return said.interrupt;
        return std::nullopt;
    };
    auto page = [] { return pageAt(kAnnouncements); };
    int shown = -1;
    std::string label;
    std::optional<bool> failureInterrupted, laterHeard;
    // Each later step waits for its condition, because the switch happens on another thread.
    // Choice and label are read only after the failure was announced, and "Still here" is sent
    // only then, so hearing it shows that speech survived the failed switch.
    run(kAnnouncements,
        {{isOpen,
          [&] {
              auto* output = named<wxChoice>(page(), "output");
              ASSERT_EQ(utf8(output->GetString(1)), "speech-dispatcher");
              choose(output, 1);
              timersOf(page()).back()->expire(); // the switch is queued; the page goes on at once
          }},
         {[&] { return heard("speech-dispatcher didn't start.").has_value(); },
          [&] {
              failureInterrupted = heard("speech-dispatcher didn't start.");
              shown = named<wxChoice>(page(), "output")->GetSelection();
              label = utf8(named<wxStaticText>(page(), "speaking")->GetLabel());
              prism.speak("Still here", a11y::kQueue);
          }},
         {[&] { return heard("Still here").has_value(); }, [&] { laterHeard = heard("Still here"); }}});
    // Comparing with a filled optional fails both when the sentence was never heard and when it
    // was merely queued.
    EXPECT_EQ(failureInterrupted, std::optional<bool>(true)) << "said through the output that works";
    EXPECT_EQ(shown, 0) << "the choice is back on Automatic";
    EXPECT_EQ(label, "Announcements go through reader.");
    EXPECT_FALSE(m_config->HasEntry("/Announcements/Output")) << "nothing is stored";
    EXPECT_TRUE(laterHeard.has_value()) << "later announcements are heard";
    EXPECT_EQ(prism.backendName(), "reader");
    // prism ends with this test body, so the context goes back to the fixture's own announcer,
    // which lives longer.
    context.announcer = &announcer;
}

TEST_F(SettingsPagesGui, WithoutASoundOutputThePageSaysSpeechCantPlay) {
    // espeak-ng as the only output, on a machine where no sound output opens.
    auto noSound = []() -> Result<Unit> {
        return Error{0, "no_sound_output", a11y::kNoSoundOutputText, "Unknown PCM default"};
    };
    // With a single output there is nothing to fall back on, so its failure leaves no speech at
    // all.
    std::vector<a11y::SpeechOutput> outputs{
        {"espeak-ng", true, [=] { return a11y::makeEspeakBackend(noSound); }}};
    a11y::PrismAnnouncer prism(std::make_unique<a11y::SpeechRegistry>(std::move(outputs)));
    // The failed start must be over before the page opens, as the label is read in the very first
    // step.
    ASSERT_TRUE(prism.waitUntilIdle(std::chrono::seconds(30)));
    context.announcer = &prism;
    std::string label;
    run(kAnnouncements,
        {{isOpen,
          [&] { label = utf8(named<wxStaticText>(pageAt(kAnnouncements), "speaking")->GetLabel()); }}});
    EXPECT_EQ(label, "Speech can't play: this machine has no sound output.");
    // An empty name means that no output is in use.
    EXPECT_EQ(prism.backendName(), "");
    context.announcer = &announcer;
}

TEST_F(SettingsPagesGui, AScreenReaderHearsTheSoundsIntroWithItsListAndASwitchThatSaysWhatItTurns) {
    if (!test::accessibleTreeReadable())
        GTEST_SKIP() << "no accessibility bus (run under with-a11y-bus)";
    std::vector<test::AccessibleControl> first, second;
    auto read = [] { return test::readAccessibleControls("Settings"); };
    run(kSounds, {{isOpen, [&] {
                       auto* page = pageAt(kSounds);
                       first = read();
                       auto* list = firstOf<wxDataViewCtrl>(page);
                       auto* model = static_cast<wxDataViewVirtualListModel*>(list->GetModel());
                       list->Select(model->GetItem(2));
                       wxDataViewEvent moved(wxEVT_DATAVIEW_SELECTION_CHANGED, list, model->GetItem(2));
                       list->ProcessWindowEvent(moved);
                       pressKey(list, WXK_SPACE);
                       second = read();
                   }}});
    // Finds the first control with this role whose name begins with nameStart; rfind from position
    // 0 matches only at the start. The pointer leads into the vector passed in, so that vector
    // must stay alive and unchanged while it is used.
    auto find = [](const std::vector<test::AccessibleControl>& controls, const std::string& role,
                   const std::string& nameStart) -> const test::AccessibleControl* {
        for (const auto& c : controls)
            if (c.role == role && c.name.rfind(nameStart, 0) == 0)
                return &c;
        return nullptr;
    };
    const auto* sounds = find(first, "table", "Sounds");
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->description, "Space turns a sound on or off, Enter plays it.");
    EXPECT_EQ(find(first, "push button", "Turn on or off"), nullptr) << "a switch names what it turns";
    // first was read before any row was selected by the test, so the switch already names the top
    // row when the page opens.
    EXPECT_NE(find(first, "push button", "Turn off New message"), nullptr);
    EXPECT_NE(find(second, "push button", "Turn on New voxlet"), nullptr)
        << "after New voxlet was switched off, its switch turns it on";
}

} // namespace
} // namespace sonvela::ui
