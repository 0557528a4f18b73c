/*
 * Builds the audio settings page and carries each change to where it takes effect. Recording
 * choices go into a page-held copy of the preferences, which is saved at once and also feeds the
 * level check. That check runs the recorder as a monitor while a repeating timer gathers the
 * loudest reading, then speaks the result. A new output device waits on a second timer before it
 * is applied and stored. The controls' handlers rely on both timers, which initUi makes last.
 */
#include "ui/settings/audio_page.h"

#include "a11y/announcer.h"
#include "audio/content_player.h"
#include "audio/device_choice.h"
#include "audio/recorder.h"
#include "context/app_context.h"
#include "context/prefs.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "playback/playback_controller.h"
#include "text/hangout_text.h"
#include "ui/settings/settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace sonvela::ui {

namespace {

constexpr std::array<int, 4> kSkipChoices{5, 10, 15, 30};
constexpr int kMeterTicks = 15; // 1.5 s of 100 ms readings

class AudioPage final : public kit::ViewPanel {
public:
    // The context is held by reference and has to outlive the page. The timers stay null until
    // initUi has run, which is why the destructor tests m_outputTimer before using it.
    AudioPage(wxWindow* parent, app::AppContext& context)
        : kit::ViewPanel(parent), m_context(context), m_recorder(std::make_unique<audio::Recorder>()) {}
    // This body runs before wxWidgets destroys the child windows, so applyOutput can still read
    // the selection from m_output.
    ~AudioPage() override {
        // An output chosen just before the dialog closed is still applied and stored.
        if (m_outputTimer && m_outputTimer->running())
            applyOutput();
        m_meterTimer.reset(); // a check in progress ends without speaking
        m_outputTimer.reset();
        m_recorder.reset();
    }

protected:
    void initUi() override {
        const auto& devices = settingsSeams().audio;
        // The microphone, mono and level handlers each change one field of this copy and save it;
        // checkLevel reads the same copy, so a check uses the latest choices.
        m_prefs = app::Prefs::recording();
        // A seam, when set, supplies the names in place of the device query. Both lists are kept
        // because a selection index is turned back into a name through them later.
        m_microphones = devices.captureNames ? devices.captureNames() : audio::captureDeviceNames();
        m_outputs = devices.playbackNames ? devices.playbackNames() : audio::playbackDeviceNames();

        addSection({.title = "Recording", .name = "recording"});
        auto* microphone = addChoice({.caption = "&Microphone",
                                      .items = kit::choiceItems("System default", m_microphones),
                                      .selection = kit::choiceIndex(m_microphones, m_prefs.microphone),
                                      .onChange =
                                          [this](int selection) {
                                              m_prefs.microphone = kit::choiceName(m_microphones, selection);
                                              m_prefs.save();
                                          },
                                      .section = "recording"});
        microphone->SetName("microphone");
        addHint({.text = "For voxlets, voice messages and audio comments. Hangouts have their own, on the "
                         "Hangouts tab.",
                 .control = microphone,
                 .section = "recording"})
            ->SetName("microphone_about");
        addCheckbox({.label = "Con&vert to mono",
                     .value = m_prefs.mono,
                     .onToggle =
                         [this](bool on) {
                             m_prefs.mono = on;
                             m_prefs.save();
                         },
                     .section = "recording"})
            ->SetName("mono");
        // The slider works in percent and the preference is a factor: 1.5 shows as 150, and moving
        // to 80 stores 0.8. Without lround, a float product just below a whole number would lose a
        // step.
        addSlider({.caption = "&Recording level",
                   .value = static_cast<int>(std::lround(m_prefs.level * 100.0f)),
                   .minimum = 0,
                   .maximum = 200,
                   .onChange =
                       [this](int value) {
                           m_prefs.level = static_cast<float>(value) / 100.0f;
                           m_prefs.save();
                       },
                   .valueText = kit::percentText,
                   .section = "recording"})
            ->SetName("level");
        addButton({.label = "C&heck level", .onClick = [this] { checkLevel(); }, .section = "recording"})
            ->SetName("check_level");

        addSection({.title = "Playback", .name = "playback"});
        // Choosing only starts a 400 ms wait, so stepping through the entries with the arrow keys
        // does not reopen the device at each one. applyOutput reads the selection from this
        // control when the wait ends.
        m_output = addChoice(
            {.caption = "&Output",
             .items = kit::choiceItems("System default", m_outputs),
             .selection = kit::choiceIndex(m_outputs, audio::outputDeviceName()),
             .onChange = [this](int) { m_outputTimer->start(std::chrono::milliseconds(400), true); },
             .section = "playback"});
        m_output->SetName("output");
        addHint({.text = "For voxlets, voice messages, audio comments and Sonvela's sounds. Hangouts have "
                         "their own.",
                 .control = m_output,
                 .section = "playback"})
            ->SetName("output_about");
        std::vector<wxString> skips;
        for (int seconds : kSkipChoices)
            skips.push_back(wxString::Format("%d seconds", seconds));
        // A stored 30 is found at index 3. A stored length outside the choices, such as 20, falls
        // back to index 1, which shows 10 seconds.
        const auto stored = std::find(kSkipChoices.begin(), kSkipChoices.end(), app::Prefs::skipSeconds());
        addChoice(
            {.caption = "&Skip back and forward by",
             .items = skips,
             .selection = stored == kSkipChoices.end() ? 1 : static_cast<int>(stored - kSkipChoices.begin()),
             .onChange =
                 [](int selection) {
                     if (selection >= 0 && selection < static_cast<int>(kSkipChoices.size()))
                         app::Prefs::setSkipSeconds(kSkipChoices[static_cast<std::size_t>(selection)]);
                 },
             .section = "playback"})
            ->SetName("skip");

        m_meterTimer = makePageTimer(*this, [this] { onMeterTick(); });
        m_outputTimer = makePageTimer(*this, [this] { applyOutput(); });
    }

private:
    // The running timer doubles as the sign that a check is under way, so a second press neither
    // restarts the monitor nor resets the peak. If the monitor fails to start, the timer stays
    // stopped and the next press tries again.
    void checkLevel() {
        if (m_meterTimer->running())
            return;
        const audio::Recorder::Options options{
            .device = m_prefs.microphone, .voice = m_prefs.mono, .gain = m_prefs.level};
        if (!m_recorder->startMonitor(options)) {
            m_context.announcer->speak(m_recorder->status().error, a11y::kQueue);
            return;
        }
        m_context.announcer->speak("Listening. Say something.", a11y::kQueue);
        m_peak = 0;
        m_ticks = 0;
        m_meterTimer->start(std::chrono::milliseconds(100), false);
    }

    void onMeterTick() {
        // The reading is taken before the count, so the fifteenth tick still adds to the peak and
        // then ends the check. Readings of 0.1, 0.6 and 0.2 leave a peak of 0.6.
        m_peak = std::max(m_peak, m_recorder->status().level);
        if (++m_ticks < kMeterTicks)
            return;
        m_meterTimer->stop();
        m_recorder->stop();
        m_context.announcer->speak(format::levelText(m_peak), a11y::kQueue);
    }

    void applyOutput() {
        m_outputTimer->stop();
        const auto name = kit::choiceName(m_outputs, m_output->GetSelection());
        // A choice put back before the delay ran out changes nothing and reopens nothing.
        if (name == audio::outputDeviceName())
            return;
        audio::setOutputDeviceName(name);
        app::Prefs::setAudioOutput(name);
        // The seam takes precedence over the real player. With neither a seam nor playback, the
        // choice is still set and stored above.
        const auto& reopen = settingsSeams().audio.reopenOutput;
        if (reopen)
            reopen(m_context);
        else if (m_context.playback)
            m_context.playback->contentPlayer().reopenOutput();
    }

    app::AppContext& m_context;
    app::RecordingPrefs m_prefs;
    std::vector<std::string> m_microphones;
    std::vector<std::string> m_outputs;
    std::unique_ptr<audio::Recorder> m_recorder;
    std::unique_ptr<ViewTimer> m_meterTimer;
    std::unique_ptr<ViewTimer> m_outputTimer;
    wxChoice* m_output = nullptr;
    float m_peak = 0;
    int m_ticks = 0;
};

} // namespace

kit::ViewPanel* makeAudioPage(wxWindow* parent, app::AppContext& context) {
    return new AudioPage(parent, context);
}

} // namespace sonvela::ui
