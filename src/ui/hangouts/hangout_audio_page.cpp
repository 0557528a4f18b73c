/*
 * Builds the hangout audio settings page, applies what is changed on it and runs a short
 * microphone level check. Each control marks its bit in m_changed; the choices then wait on the
 * apply timer, while the checkbox and the slider apply at once. Applying merges the marked fields
 * into the current preferences, hands them to the session if there is one, and saves them. The
 * level check runs on a second timer and keeps the loudest reading, taken from the page's own
 * capture or from the session.
 */
#include "ui/hangouts/hangout_audio_page.h"

#include "a11y/announcer.h"
#include "audio/device_choice.h"
#include "context/app_context.h"
#include "hangout/session/hangout_session.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "text/hangout_text.h"
#include "ui/hangouts/audio_choices.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include <algorithm>
#include <chrono>

namespace sonvela::ui {

namespace {

using namespace std::chrono_literals;

constexpr auto kApplyDelay = 400ms;
constexpr auto kLevelTick = 100ms;
// With a tick of 100 ms, a check lasts about 1.5 seconds.
constexpr int kMicCheckTicks = 15;

class AudioSettingsPage final : public kit::ViewPanel {
public:
    AudioSettingsPage(wxWindow* parent, app::AppContext& ctx, const HangoutAudioPageSeams& seams)
        : kit::ViewPanel(parent), m_ctx(ctx) {
        // Each seam that is set replaces its real counterpart, so the page can run without real
        // timers or audio devices.
        const auto timers = seams.timers ? seams.timers : toolkitTimers();
        m_levelTimer = timers(*this, [this] { onLevelTick(); });
        m_applyTimer = timers(*this, [this] { apply(); });
        m_capture = seams.makeCapture ? seams.makeCapture() : hangout::makeEngineMic();
        m_inputNames = seams.inputNames ? seams.inputNames() : audio::captureDeviceNames();
        m_outputNames = seams.outputNames ? seams.outputNames() : audio::playbackDeviceNames();
    }

    ~AudioSettingsPage() override {
        // A choice made just before the dialog closed is still applied and stored.
        if (m_applyTimer->running())
            apply();
        m_levelTimer->stop();
        if (m_capture)
            m_capture->stop();
    }

protected:
    void initUi() override {
        const auto prefs = current();
        // The name lists are read once in the constructor and not changed afterwards, so a
        // selection index means the same device here, in apply and in checkLevel.
        m_microphone = addChoice({.caption = "&Microphone",
                                  .items = kit::choiceItems("System default", m_inputNames),
                                  .selection = kit::choiceIndex(m_inputNames, prefs.inputDevice),
                                  .onChange = [this](int) { changed(kMicrophoneField); }});
        m_microphone->SetName("microphone");
        m_output = addChoice({.caption = "&Output",
                              .items = kit::choiceItems("System default", m_outputNames),
                              .selection = kit::choiceIndex(m_outputNames, prefs.outputDevice),
                              .onChange = [this](int) { changed(kOutputField); }});
        m_output->SetName("output");
        m_listening = addChoice({.caption = "&Listening on",
                                 .items = {"Headphones", "Speakers"},
                                 .selection = prefs.speakers ? 1 : 0,
                                 .onChange = [this](int) { changed(kListeningField); }});
        m_listening->SetName("listening_on");
        // The stored mode is used directly as the selection, so the order of these items, the
        // values of EchoMode and the mapping in mergeAudioChoices have to agree.
        m_echo =
            addChoice({.caption = "&Echo cancellation",
                       .items = {"Automatic: on while you're on stage with speakers", "Always on", "Off"},
                       .selection = static_cast<int>(prefs.echo),
                       .onChange = [this](int) { changed(kEchoField); }});
        m_echo->SetName("echo");
        m_spatial = addCheckbox({.label = "&Spatial audio (headphones recommended)",
                                 .value = prefs.spatial,
                                 .onToggle = [this](bool) { changedNow(kSpatialField); }});
        m_spatial->SetName("spatial");
        m_volume = addSlider({.caption = "Hangout &volume",
                              .value = volumeSliderValue(prefs.volume),
                              .minimum = 0,
                              .maximum = 100,
                              .onChange = [this](int) { changedNow(kVolumeField); },
                              .valueText = kit::percentText});
        m_volume->SetName("volume");
        addButton({.label = "C&heck level", .onClick = [this] { checkLevel(); }})->SetName("check_level");
    }

private:
    hangout::HangoutAudioPrefs current() const {
        // A live session holds the newest choices; the saved ones count only when there is none.
        return m_ctx.hangout ? m_ctx.hangout->audioPrefs() : hangout::loadHangoutAudio();
    }

    /// A choice rests 400 ms before it applies, so arrowing through a device list opens nothing.
    void changed(unsigned field) {
        // Bits are added, not replaced, so a microphone choice still waiting isn't lost when the
        // output is changed within the delay.
        m_changed |= field;
        // Each change restarts the wait: changes at 0 and 300 ms lead to a single apply at 700 ms.
        m_applyTimer->stop();
        m_applyTimer->start(kApplyDelay, true);
    }

    void changedNow(unsigned field) {
        m_changed |= field;
        // Also carries any choice still waiting on the timer, since apply merges every marked
        // field.
        apply();
    }

    AudioPageValues values() const {
        return {.microphone = m_microphone->GetSelection(),
                .output = m_output->GetSelection(),
                .listeningOn = m_listening->GetSelection(),
                .echo = m_echo->GetSelection(),
                .spatial = m_spatial->GetValue(),
                .volume = m_volume->GetValue()};
    }

    void apply() {
        // Whatever was waiting is applied now, so the timer must not fire for it again, and the
        // destructor then finds nothing pending.
        m_applyTimer->stop();
        const auto prefs = mergeAudioChoices(current(), values(), m_changed, m_inputNames, m_outputNames);
        if (m_ctx.hangout) {
            m_ctx.hangout->applyAudioPrefs(prefs);
            // Saves what the session reports after applying, so the stored choices match the ones
            // it holds.
            hangout::saveHangoutAudio(m_ctx.hangout->audioPrefs());
        } else {
            hangout::saveHangoutAudio(prefs);
        }
    }

    bool publishing() const { return m_ctx.hangout && m_ctx.hangout->publishing(); }

    void say(const std::string& text) {
        if (m_ctx.announcer)
            m_ctx.announcer->speak(text, a11y::kQueue);
    }

    void checkLevel() {
        // A second press during a check is ignored; it would otherwise reset the peak and the tick
        // count midway.
        if (m_levelTimer->running())
            return;
        // A choice still waiting is applied first, so that the check measures the device just
        // picked.
        if (m_applyTimer->running())
            apply();
        // While the hangout publishes the microphone, its own capture is measured: a second capture
        // of the same device is never opened.
        if (!publishing() && m_capture) {
            const auto device = kit::choiceName(m_inputNames, m_microphone->GetSelection());
            // Unless the microphone was changed here, the stored name is used, because a device
            // that isn't plugged in has no entry in the list to read it from.
            const auto name = (m_changed & kMicrophoneField) ? device : current().inputDevice;
            // The samples are dropped, as only the capture's level is read. An error is spoken and
            // ends the check before the timer starts.
            if (auto error = m_capture->open(name, [](int16_t*, std::size_t) {})) {
                say(*error);
                return;
            }
        }
        say("Listening. Say something.");
        m_peak = 0.0f;
        m_ticks = 0;
        m_levelTimer->start(kLevelTick, false);
    }

    void onLevelTick() {
        // The page's capture runs only if checkLevel opened it; otherwise the session's level is
        // read, or 0 without a session.
        const bool own = m_capture && m_capture->running();
        const float level = own ? m_capture->level() : (m_ctx.hangout ? m_ctx.hangout->micLevel() : 0.0f);
        // Keeping the maximum means that a pause in speech doesn't lower the result.
        m_peak = std::max(m_peak, level);
        // The first 14 ticks end here; the 15th stops the timer and the capture and speaks the
        // peak.
        if (++m_ticks < kMicCheckTicks)
            return;
        m_levelTimer->stop();
        if (m_capture)
            m_capture->stop();
        say(format::levelText(m_peak));
    }

    app::AppContext& m_ctx;
    std::vector<std::string> m_inputNames;
    std::vector<std::string> m_outputNames;
    std::unique_ptr<hangout::MicPort> m_capture;
    std::unique_ptr<ViewTimer> m_levelTimer;
    std::unique_ptr<ViewTimer> m_applyTimer;
    float m_peak = 0.0f;
    int m_ticks = 0;
    unsigned m_changed = 0; ///< the fields the member changed here; only those are written
    wxChoice* m_microphone = nullptr;
    wxChoice* m_output = nullptr;
    wxChoice* m_listening = nullptr;
    wxChoice* m_echo = nullptr;
    wxCheckBox* m_spatial = nullptr;
    wxSlider* m_volume = nullptr;
};

} // namespace

HangoutAudioPageSeams& hangoutAudioPageSeams() {
    // Returned by mutable reference, so replacements can be set before a page is made; the page
    // reads them only in its constructor.
    static HangoutAudioPageSeams seams;
    return seams;
}

kit::ViewPanel* makeHangoutAudioPage(wxWindow* parent, app::AppContext& ctx) {
    // The parent window owns the page and deletes it with its other children, so callers must not
    // delete it while the parent lives on to do so.
    return new AudioSettingsPage(parent, ctx, hangoutAudioPageSeams());
}

} // namespace sonvela::ui
