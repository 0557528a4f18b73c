/*
 * Runs the form in which a member makes a voxlet: it gets audio from a recording, a file or a
 * link, has it uploaded, and publishes it with a title, a target and a visibility. The three
 * sources meet in onAudioResult, which turns a finished upload into m_audioFileId, the id that
 * publish sends. Before new audio is prepared, abandonAudio clears what the last attempt left, and
 * a fresh cancel token has to follow it. The form is kept through keepNow under m_keptId while it
 * is edited, so an unfinished voxlet can be offered again. Publishing passes through callbacks
 * that can outlive the window, so they hold the context and a weak store and reach the view
 * through a wrapped reply.
 */
#include "ui/compose/compose_view.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "api/still_sending.h"
#include "audio/device_words.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "context/prefs.h"
#include "core/executor.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/text_helpers.h"
#include "playback/playback_controller.h"
#include "sdk/models/bubble_pages.h"
#include "sdk/models/user_settings_response.h"
#include "sdk/models/voxlet.h"
#include "sdk/requests/compose_requests.h"
#include "sdk/requests/summary_requests.h"
#include "text/time_text.h"
#include "ui/compose/compose_rules.h"
#include "ui/compose/visibility_choices.h"
#include "ui/sending/sent_lookups.h"
#include "upload/uploader.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <system_error>
#include <utility>

namespace sonvela::ui {

namespace {

namespace models = sdk::models;
using format::TimePoint;

// This tick refreshes the recording time and also notices the end of a playback, so both can lag
// by roughly a quarter of a second.
constexpr int kRecordingTickMs = 250;
constexpr int kLimitsTickMs = 1000;
// In seconds. A shorter take stays on disk and can be played back or discarded, but it is not
// uploaded. Two messages below spell out "2 seconds" and have to change together with this value.
constexpr double kShortestTake = 2.0;
const char* const kUnsupported = "That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC.";

/// The composer's replies of which only the newest counts.
enum ComposeReplyKind {
    // Each kind supersedes only its own earlier replies. loadLimits sends its two requests
    // together, so sharing one kind between them would make the second request discard the answer
    // to the first.
    ComposeLimitsReply,
    ComposeSubscriptionReply,
    ComposeBubblesReply,
    ComposeFileCheckReply
};

// The error_code overload reports a missing or locked file without throwing. That matters because
// the destructor calls this, and an exception leaving a destructor ends the program. An empty path
// means there is no take.
void removeIfNamed(const std::filesystem::path& path) {
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove(path, ignored);
}

// The fraction is cut off, so the result compares directly with the whole-second times the service
// sends: 10.9 s becomes 10 s.
TimePoint nowSeconds() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A missing time stays missing. Turning it into 0 would make it a real moment in 1970.
std::optional<TimePoint> secondsSince1970(const std::optional<std::int64_t>& seconds) {
    if (!seconds)
        return std::nullopt;
    return TimePoint(std::chrono::seconds(*seconds));
}

// Accepts null, and calls Show only on a change. The caller has to run Layout afterwards, because
// showing or hiding a window does not rearrange its neighbours.
void showWindow(wxWindow* window, bool shown) {
    if (window && window->IsShown() != shown)
        window->Show(shown);
}

} // namespace

// The controls do not exist until initUi runs, which is why several methods test their pointers
// first. The question goes through the ask member so that it can be replaced; confirmDiscard uses
// nothing else to ask.
ComposeView::ComposeView(wxWindow* parent, app::AppContext& ctx)
    : kit::ViewPanel(parent), m_ctx(ctx), m_recordingTimer(this), m_limitsTimer(this) {
    ask = [this](const kit::QuestionOptions& options) { return kit::askYesNo(this, options); };
}

ComposeView::~ComposeView() {
    // Both tokens are cancelled before anything else, because the request and upload callbacks
    // capture this view.
    m_requests.cancel();
    m_uploadCancel.cancel();
    m_recordingTimer.Stop();
    m_limitsTimer.Stop();
    // The recorder and the player let go of the take before keepUnfinished and the removal below
    // deal with its file.
    m_recorder.stop();
    m_player.stop();
    keepUnfinished(); // when it goes without the member's say; the take is then kept, not deleted
    if (m_keptId == 0)
        removeIfNamed(m_takePath); // a take no record names (the store kept none)
}

// Creates the controls in the order Tab visits them, then starts the loads. The loads and
// showSourceRows touch many of the controls, so they have to stay after the last one is created.
void ComposeView::initUi() {
    // The section name groups controls into one sizer. showSourceRows looks these sizers up by the
    // same names, so a renamed section would no longer be shown or hidden with its source.
    const auto row = [](const char* name) { return std::string(name); };
    m_sourceChoice = addChoice({.caption = "Audio from",
                                .items = {"A recording", "A file on this computer", "A link"},
                                .selection = 0,
                                .onChange = [this](int index) {
                                    m_source = index;
                                    showSourceRows();
                                }});
    // The window names are more than labels for debugging: publish passes the name in a refusal to
    // FindWindow to reach the control that needs attention.
    m_sourceChoice->SetName("source");
    m_record =
        addButton({.label = "Record", .onClick = [this] { toggleRecording(); }, .section = row("record")});
    m_record->SetName("record");
    m_pause = addButton(
        {.label = "Pause", .onClick = [this] { togglePauseRecording(); }, .section = row("record")});
    m_pause->SetName("pause");
    m_playBack =
        addButton({.label = "Play back", .onClick = [this] { playBack(); }, .section = row("record")});
    m_playBack->SetName("play_back");
    // The flag is raised if this player was the one stopped and is otherwise left alone, so an
    // answer from another listener is not overwritten.
    if (m_ctx.playback)
        m_stopAllConnection = m_ctx.playback->stopAllRequested.connect([this](bool& stopped) {
            if (playback::stopIfActive(m_player)) {
                stopped = true;
                m_playBack->SetLabel("Play back");
            }
        });
    m_discard =
        addButton({.label = "Discard", .onClick = [this] { discardTake(); }, .section = row("record")});
    m_discard->SetName("discard");
    m_uploadAgain = addButton(
        {.label = "Upload again", .onClick = [this] { uploadTakeAgain(); }, .section = row("record")});
    m_uploadAgain->SetName("upload_again");
    m_elapsed = addTextbox(
        {.caption = "Recording time", .value = "0:00", .readOnly = true, .section = row("record")});
    m_elapsed->SetName("elapsed");

    auto* choose = addButton({.label = kit::fromUtf8("Choose file\xE2\x80\xA6"),
                              .onClick = [this] { chooseFile(); },
                              .section = row("file")});
    choose->SetName("choose");
    m_file = addTextbox({.caption = "File",
                         .value = "No file chosen",
                         .readOnly = true,
                         .section = row("file"),
                         .proportion = 1});
    m_file->SetName("file");
    m_link = addTextbox({.caption = "Link (YouTube, SoundCloud, TikTok or Vimeo)",
                         .onEnter = [this] { importLink(); },
                         .section = row("link"),
                         .proportion = 1});
    m_link->SetName("link");
    m_rights = addCheckbox({.label = "I have the rights to share this audio", .section = row("link2")});
    m_rights->SetName("rights");
    auto* import =
        addButton({.label = "Import", .onClick = [this] { importLink(); }, .section = row("link2")});
    import->SetName("import");

    m_importLimit = addLabel({.text = ""});
    m_importLimit->SetName("import_limit");
    m_audioStatus = addTextbox({.caption = "Audio", .value = "No audio yet", .readOnly = true});
    m_audioStatus->SetName("audio_status");
    m_title = addTextbox({.caption = "&Title"});
    m_title->SetName("title");
    // The field itself refuses characters beyond 200. The handler says so, since otherwise typing
    // or pasting would simply stop having an effect.
    m_title->SetMaxLength(200);
    kit::onTextTooLong(*m_title, [this] {
        say("A title can be up to 200 characters, so that didn't go in.", a11y::kInterrupt);
    });
    // What is typed is kept as it is typed: a crash loses none of it.
    m_title->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Skip lets the text control and other handlers see the event too.
        event.Skip();
        keepNow();
    });
    // The placeholder is an item without a target: m_targets is still empty, so currentTarget
    // gives null for row 0 until rebuildTargets fills the list.
    m_target = addChoice({.caption = "Post to",
                          .items = {kit::fromUtf8("Loading\xE2\x80\xA6")},
                          .selection = 0,
                          .onChange = [this](int) {
                              // The description is spoken when it appears. Moving from a zone to a
                              // bubble says it; moving from one bubble to another does not repeat
                              // it.
                              const bool before = m_targetDescription->IsShown();
                              showTargetRows();
                              keepNow();
                              if (!before && m_targetDescription->IsShown())
                                  say(kit::toUtf8(m_targetDescription->GetLabel()), a11y::kQueue);
                          }});
    m_target->SetName("target");
    m_targetDescription = addLabel(
        {.text = "Its members are the audience. A bubble voxlet does not appear in the public feed."});
    m_targetDescription->SetName("target_description");
    m_targetDescription->Hide();
    std::vector<wxString> labels;
    // The row index is later handed to visibilityAt, so the labels have to be added in the order
    // of visibilityChoices.
    for (const auto& row : visibilityChoices)
        labels.push_back(kit::fromUtf8(std::string(row.label)));
    m_visibility =
        addChoice({.caption = "Who can see it", .items = labels, .selection = 0, .onChange = [this](int i) {
                       updateVisibilityDescription();
                       keepNow();
                       say(std::string(visibilityAt(i).description), a11y::kQueue);
                   }});
    m_visibility->SetName("visibility");
    m_visibilityDescription =
        addLabel({.text = kit::fromUtf8(std::string(visibilityChoices[0].description))});
    m_visibilityDescription->SetName("visibility_description");
    kit::setAccessibleDescription(m_visibility, m_visibilityDescription->GetLabel());
    a11y::setDescriptionRelation(m_visibility, m_visibilityDescription); // no loose text in the dialog
    m_explicit = addCheckbox({.label = "Explicit content"});
    m_explicit->SetName("explicit");
    m_ai = addCheckbox({.label = "Contains AI-generated content"});
    m_ai->SetName("ai");
    for (auto* box : {m_explicit, m_ai})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            event.Skip();
            keepNow();
        });
    m_postLimit = addLabel({.text = ""});
    m_postLimit->SetName("post_limit");
    m_error.attach(addStatus({}));
    m_error.line()->SetName("error");
    m_publish = addButton({.label = "&Publish", .onClick = [this] { publish(); }, .section = row("actions")});
    // begin and end come in pairs: publish calls begin, and the wrapped reply calls end whether
    // the voxlet was accepted or refused.
    m_publishBusy = std::make_unique<kit::BusyButton>(m_publish, kit::fromUtf8("Publishing\xE2\x80\xA6"));
    m_publish->SetName("publish");
    auto* cancel =
        addButton({.label = "&Cancel", .onClick = [this] { requestClose(); }, .section = row("actions")});
    cancel->SetName("cancel");

    // Each handler is bound to its timer's id. Without the ids both timers would reach the same
    // handler, as both send their events to this panel.
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { updateRecordingUi(); }, m_recordingTimer.GetId());
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { updateLimitTexts(); }, m_limitsTimer.GetId());
    // Remembers the control that last had the focus, so that restoreFocus can return to it when
    // the member comes back to the window.
    Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        wxWindow* focused = wxWindow::FindFocus();
        if (focused && focused != m_lastFocus.get())
            m_lastFocus = focused;
        event.Skip();
    });
    onEscape([this] { requestClose(); });
    m_pause->Hide();
    m_playBack->Hide();
    m_discard->Hide();
    m_uploadAgain->Hide();
    m_importLimit->Hide();
    m_postLimit->Hide();
    showSourceRows();
    // The answers can come in any order, so no handler relies on another having run.
    // rebuildTargets waits until both lists are in, and the default visibility gives way to one
    // restored from a kept voxlet.
    loadTargets();
    loadDefaultVisibility();
    loadLimits();
    restoreKept();
}

// Before initUi there is no source choice, so the panel itself stands in.
wxWindow* ComposeView::focusTarget() {
    return m_sourceChoice ? static_cast<wxWindow*>(m_sourceChoice) : static_cast<wxWindow*>(this);
}

wxString ComposeView::statusText() const {
    return m_audioStatus ? m_audioStatus->GetValue() : wxString();
}

void ComposeView::say(const std::string& text, int mode) {
    if (m_ctx.announcer && !text.empty())
        m_ctx.announcer->speak(text, mode);
}

// The upload's states and progress come in bursts (a short take is sent in a fraction of a second):
// a newer one takes the place of one still waiting to be said, and progress is said now and then.
void ComposeView::setUploadStatus(const std::string& text, bool progress) {
    // ChangeValue sends no text event, unlike SetValue, so writing a status does not look like
    // typing. The text stays in the field to be read again after it was spoken.
    m_audioStatus->ChangeValue(kit::fromUtf8(text));
    if (m_ctx.announcer)
        m_ctx.announcer->speakLatest(text, "upload", progress);
}

// Spoken texts are queued here one after another, whereas setUploadStatus lets a newer text
// replace one that is still waiting.
void ComposeView::setStatus(const std::string& text, bool speak) {
    m_audioStatus->ChangeValue(kit::fromUtf8(text));
    if (speak)
        say(text, a11y::kQueue);
}

// --- The form -------------------------------------------------------------------------------------

bool ComposeView::hasContent() const {
    // A recording under way counts, because m_takePath is set before the recorder starts. So does
    // audio whose processing timed out, through m_processingId. An upload from a file that failed
    // in another way leaves nothing but the title to count. The target, visibility and checkboxes
    // do not count by themselves.
    return !m_takePath.empty() || m_preparing || m_audioFileId.has_value() || m_processingId.has_value() ||
           (m_title && !m_title->GetValue().empty());
}

// Returns whether the window may close. m_finished is set when the voxlet is given up; closing
// during a publish leaves it unchanged, since the outcome is not known yet.
bool ComposeView::confirmDiscard() {
    // While a publish is out the voxlet goes whatever the window does: closing only stops watching it,
    // and its answer is still heard (a voxlet refused then stays kept).
    if (m_publishing)
        return ask({.title = "Publishing",
                    .message = "Publishing is under way: it will go out. Close the composer?",
                    .okLabel = "Close",
                    .cancelLabel = "Keep open"});
    if (!hasContent()) {
        discardKept();
        return m_finished = true;
    }
    m_finished = ask({.title = "Discard voxlet",
                      .message = "Discard this voxlet? The audio and what you typed will be lost.",
                      .okLabel = "Discard",
                      .cancelLabel = "Keep editing",
                      .warning = true});
    if (m_finished)
        discardKept();
    return m_finished;
}

// onClose comes last, so nothing here touches the view after its owner has been told to close it.
void ComposeView::requestClose() {
    if (confirmDiscard() && onClose)
        onClose();
}

// The last focused control may be hidden by now, for example the link field after another source
// was chosen. The focus then goes to the source choice.
void ComposeView::restoreFocus() {
    loadLimits();
    if (m_lastFocus && m_lastFocus->IsShownOnScreen())
        m_lastFocus->SetFocus();
    else
        focusTarget()->SetFocus();
}

// If the first list of bubbles is still on its way, its answer will use the stored id, so no
// second request is needed. Once a list has arrived it is read again, and rebuildTargets makes the
// choice from the fresh one.
void ComposeView::preferBubble(const std::string& bubbleId) {
    m_preferredBubble = bubbleId;
    if (m_bubblesLoaded)
        loadBubbles();
}

void ComposeView::showTargetRows() {
    const auto* target = currentTarget();
    // No target, as while loading, counts as not a bubble, so the visibility choice stays shown.
    const bool bubble = target && target->isBubble;
    // The focus has to leave the visibility choice before it is hidden, or the keyboard would be
    // left on a control that is no longer there.
    if (bubble && wxWindow::FindFocus() == m_visibility)
        m_target->SetFocus();
    showWindow(captionOf(m_visibility), !bubble);
    showWindow(m_visibility, !bubble);
    showWindow(m_visibilityDescription, !bubble);
    showWindow(m_targetDescription, bubble);
    // The texts under the choices explain them: each is its choice's description, so a screen
    // reader says it with the choice rather than with the control that follows it.
    kit::setAccessibleDescription(m_target, bubble ? m_targetDescription->GetLabel() : wxString());
    Layout();
}

void ComposeView::updateVisibilityDescription() {
    const wxString description =
        kit::fromUtf8(std::string(visibilityAt(m_visibility->GetSelection()).description));
    m_visibilityDescription->SetLabel(description);
    kit::setAccessibleDescription(m_visibility, description);
    Layout();
}

// Makes the rows match m_source and the state of the take. It has to be called again after the
// recorder, m_takePath or m_takeUploadFailed changes, because nothing watches them.
void ComposeView::showSourceRows() {
    const auto showRow = [this](const char* name, bool shown) {
        if (auto it = layout.sizers.find(name); it != layout.sizers.end())
            it->second->ShowItems(shown);
    };
    showRow("record", m_source == 0);
    showRow("file", m_source == 1);
    showRow("link", m_source == 2);
    showRow("link2", m_source == 2);
    // ShowItems has just shown every control in the record row, so the buttons that do not apply
    // are hidden again here. While recording, Pause and Discard show; with a finished take,
    // Discard and Play back; after its upload failed, Upload again as well; with no take, none of
    // these.
    if (m_source == 0) {
        const int state = m_recorder.status().state;
        const bool recording = state == audio::Recorder::Recording || state == audio::Recorder::Paused;
        showWindow(m_pause, recording);
        showWindow(m_discard, recording || !m_takePath.empty());
        showWindow(m_playBack, !recording && !m_takePath.empty());
        const bool retry = !recording && !m_takePath.empty() && m_takeUploadFailed;
        // Moves the focus to Record before the focused button is hidden, for instance when
        // pressing Upload again has just started the upload.
        if (!retry && m_uploadAgain->HasFocus())
            m_record->SetFocus();
        showWindow(m_uploadAgain, retry);
    }
    // The import allowance is shown for the link source alone, so a change of source can change
    // the limit texts.
    updateLimitTexts();
    Layout();
}

// --- The audio ------------------------------------------------------------------------------------

void ComposeView::abandonAudio() {
    // Forgets the audio that is ready or on its way, but leaves m_takePath and its file to the
    // caller. The token stays cancelled, so a new upload has to create another. A file check still
    // running is superseded too, or its late answer would start an upload over the newer choice.
    m_uploadCancel.cancel();
    m_preparing = false;
    m_audioFileId.reset();
    m_processingId.reset();
    m_audioFailure.clear();
    m_takeUploadFailed = false;
    replies().supersede(ComposeFileCheckReply);
    keepNow();
}

// One button does both jobs, chosen by the recorder's state: a recording or paused take is
// finished and uploaded; in any other state a new take is started in place of the last.
void ComposeView::toggleRecording() {
    const int state = m_recorder.status().state;
    if (state == audio::Recorder::Recording || state == audio::Recorder::Paused) {
        m_recordingTimer.Stop();
        m_recorder.stop();
        // The length is read after stop, when no more audio can be added to the take.
        const double seconds = m_recorder.status().seconds;
        m_record->SetLabel("Record again");
        showSourceRows();
        m_takeSeconds = seconds;
        keepNow();
        // A take of 1.9 seconds ends here, still there to play back or discard. One of exactly 2.0
        // seconds goes on to the upload.
        if (seconds < kShortestTake) {
            setStatus("That recording is too short. Record at least 2 seconds.", true);
            return;
        }
        say("Stopped, " + format::durationText(seconds), a11y::kQueue);
        startUpload(m_takePath, seconds);
        return;
    }
    // The player lets go of the old take before its file is removed.
    m_player.stop();
    m_playBack->SetLabel("Play back");
    // togglePause would start audio that is already paused, so it is called only when something is
    // playing.
    if (m_ctx.playback && m_ctx.playback->contentPlayer().status().state == audio::ContentPlayer::Playing)
        m_ctx.playback->togglePause();
    if (m_keptId == 0) // else its record lets go of it, and the store removes it
        removeIfNamed(m_takePath);
    // The path is cleared before abandonAudio, whose keepNow then saves the form without the old
    // take. That is how a kept record lets go of the file.
    m_takePath.clear();
    m_takeSeconds = 0;
    abandonAudio();
    // Takes live where the composer's voxlet is kept, across an exit or a crash, else in the private
    // temporary folder (both 0700), and are created exclusively by the recorder.
    auto kept = app::KeptTakes::of(m_ctx).newTakePath("sonvela-recording");
    auto path = kept ? Result<std::filesystem::path>(std::move(*kept))
                     : audio::Recorder::temporaryPath("sonvela-recording");
    if (!path) {
        setStatus("Couldn't record: " + path.error().message, true);
        return;
    }
    m_takePath = std::move(path).value();
    keepNow(); // kept from its first moment: a crash while it records leaves it offered again
    // Read at each start, so a change of microphone, channels or level applies from the next take
    // on.
    const auto prefs = app::Prefs::recording();
    if (!m_recorder.start(m_takePath, {prefs.microphone, prefs.mono, prefs.level})) {
        // A path left here would count as a take, since hasContent, Play back and Discard all go
        // by it.
        m_takePath.clear();
        keepNow();
        setStatus("Couldn't record: " + m_recorder.status().error, true);
        return;
    }
    m_record->SetLabel("Stop");
    m_pause->SetLabel("Pause");
    setStatus("Recording", false);
    say("Recording", a11y::kQueue);
    m_recordingTimer.Start(kRecordingTickMs, wxTIMER_CONTINUOUS);
    showSourceRows();
}

// In any other state this does nothing. The recording timer runs on during a pause, so a lost
// microphone or a failure is still noticed.
void ComposeView::togglePauseRecording() {
    const int state = m_recorder.status().state;
    if (state == audio::Recorder::Recording) {
        m_recorder.pause();
        m_pause->SetLabel("Resume");
        say("Paused", a11y::kQueue);
    } else if (state == audio::Recorder::Paused) {
        m_recorder.resume();
        m_pause->SetLabel("Pause");
        say("Recording", a11y::kQueue);
    }
}

void ComposeView::updateRecordingUi() {
    const auto status = m_recorder.status();
    // The take waits, with a gap, while its microphone is away with the sound server.
    if (status.deviceLost != m_saidMicrophoneLost) {
        // The last announced state is stored, so each loss and each return is said once and not on
        // every tick.
        m_saidMicrophoneLost = status.deviceLost;
        say(status.deviceLost ? audio::kSoundDeviceLost : audio::kSoundDeviceBack, a11y::kQueue);
    }
    if (status.state == audio::Recorder::Recording || status.state == audio::Recorder::Paused) {
        const auto text = kit::fromUtf8(format::durationText(status.seconds));
        if (m_elapsed->GetValue() != text)
            m_elapsed->ChangeValue(text);
    } else if (status.state == audio::Recorder::Failed && m_record->GetLabel() == "Stop") {
        // The label "Stop" marks a take still being recorded in the form's view. keepFailedTake
        // changes it, so a later tick that still finds the recorder failed, as after Play back
        // restarts the timer, does not handle the same failure again.
        m_recordingTimer.Stop();
        keepFailedTake();
    }
    // The end of a playback is found by asking on each tick, which is why playBack starts the
    // recording timer although nothing is recorded.
    const int played = m_player.status().state;
    if (played == audio::ContentPlayer::Finished || played == audio::ContentPlayer::Failed) {
        m_player.stop();
        m_playBack->SetLabel("Play back");
    }
}

void ComposeView::keepFailedTake() {
    // Completes what was recorded before the failure; a lost microphone spoils none of it.
    m_recorder.stop();
    // Read again after stop, because completing the file can settle both whether it was saved and
    // how long it is.
    const auto status = m_recorder.status();
    const std::string stopped = "Recording stopped: " + status.error;
    if (!status.saved) {
        // Nothing was kept, so there is nothing to play back or discard.
        if (m_keptId == 0)
            removeIfNamed(m_takePath);
        m_takePath.clear();
        keepNow();
        setStatus(stopped, true);
        m_record->SetLabel("Record");
        showSourceRows();
        return;
    }
    const std::string length = format::durationText(status.seconds);
    m_elapsed->ChangeValue(kit::fromUtf8(length));
    m_takeSeconds = status.seconds;
    keepNow();
    m_record->SetLabel("Record again");
    showSourceRows();
    const std::string kept = stopped + ". The first " + length + " is kept.";
    // A take cut off after 1.4 seconds is kept to be played back but goes no further; one cut off
    // after 12 seconds is uploaded at once, just as if Stop had been pressed.
    if (status.seconds < kShortestTake) {
        setStatus(kept + " That recording is too short. Record at least 2 seconds.", true);
        return;
    }
    // startUpload overwrites the status field straight away, so the queued speech is what tells
    // the member why the recording ended.
    setStatus(kept, true);
    m_takeSeconds = status.seconds;
    startUpload(m_takePath, status.seconds);
}

// Nothing happens without a take, during another upload or while recording. The length comes from
// m_takeSeconds, stored when the take ended, so it does not depend on what the recorder reports
// now.
void ComposeView::uploadTakeAgain() {
    const int state = m_recorder.status().state;
    if (m_takePath.empty() || m_preparing || state == audio::Recorder::Recording ||
        state == audio::Recorder::Paused)
        return;
    startUpload(m_takePath, m_takeSeconds);
}

// Works as play and pause in one: playing audio is paused, paused audio goes on from where it was,
// and in any other state the take is opened from the start.
void ComposeView::playBack() {
    if (m_takePath.empty())
        return;
    const int state = m_player.status().state;
    if (state == audio::ContentPlayer::Playing) {
        m_player.pause();
        m_playBack->SetLabel("Play back");
        return;
    }
    if (state == audio::ContentPlayer::Paused)
        m_player.play();
    else
        m_player.open(m_takePath.string(), 0.0);
    m_playBack->SetLabel("Stop playback");
    m_recordingTimer.Start(kRecordingTickMs, wxTIMER_CONTINUOUS);
}

// Also serves to abandon a recording under way, so the recorder and player are stopped before the
// file is removed. When a kept record names the take, the file is left alone here, and the keepNow
// inside abandonAudio saves the form without it.
void ComposeView::discardTake() {
    m_recordingTimer.Stop();
    m_recorder.stop();
    m_player.stop();
    m_playBack->SetLabel("Play back");
    if (m_keptId == 0)
        removeIfNamed(m_takePath);
    m_takePath.clear();
    m_takeSeconds = 0;
    abandonAudio();
    m_record->SetLabel("Record");
    m_elapsed->ChangeValue("0:00");
    setStatus("No audio yet", false);
    say("Recording discarded", a11y::kQueue);
    showSourceRows();
    // showSourceRows has just hidden Discard, the button that was pressed, so the focus needs a
    // new place.
    m_record->SetFocus();
}

// A chooseAudioFile function, when set, takes the place of the dialog, and the remembered folder
// is then neither read nor changed. Cancelling gives no value and keeps the old folder.
std::optional<std::filesystem::path> ComposeView::askForAudioFile() {
    if (chooseAudioFile)
        return chooseAudioFile();
    // Where the member's audio is, not the program's working folder; the folder chosen from is
    // remembered for the next time.
    const std::string folder =
        audioFileStartFolder(app::Prefs::audioFileFolder(),
                             wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Music).utf8_string(),
                             wxGetHomeDir().utf8_string());
    wxFileDialog dialog(this, "Choose an audio file", kit::fromUtf8(folder), "",
                        "Audio files (*.mp3;*.m4a;*.wav;*.ogg;*.opus;*.flac;*.aac;*.webm;*.aif;*.aiff)|"
                        "*.mp3;*.m4a;*.wav;*.ogg;*.opus;*.flac;*.aac;*.webm;*.aif;*.aiff|All files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    const std::filesystem::path chosen(kit::toUtf8(dialog.GetPath()));
    app::Prefs::setAudioFileFolder(chosen.parent_path().string());
    return chosen;
}

void ComposeView::chooseFile() {
    const auto chosen = askForAudioFile();
    if (!chosen)
        return;
    // This refers into chosen, which ends with the method. The two lambdas below therefore capture
    // the path by copy, as they run later.
    const std::filesystem::path& path = *chosen;
    m_file->ChangeValue(kit::fromUtf8(path.filename().string()));
    // The type is judged first, without reading the file's contents. A refused file still has its
    // name in the field, but the audio that was ready is untouched.
    if (upload::mimeTypeFor(path).empty()) {
        setStatus(kUnsupported, true);
        return;
    }
    if (!m_ctx.executor)
        return startUpload(path, std::nullopt);
    // The file is checked before anything is abandoned: a file the upload would refuse (empty, too
    // large, unreadable) leaves the audio that is ready, or on its way, as it was.
    m_ctx.executor->run(
        m_requests, [path] { return upload::checkUploadFile(path); },
        replies().latest(ComposeFileCheckReply, [this, path](Result<std::uint64_t> checked) {
            if (!checked) {
                setStatus(checked.error().message, true);
                return;
            }
            // No length is given, because only a recording made here has a known one.
            startUpload(path, std::nullopt);
        }));
}

// The checks for a link, the rights and the allowance all come before abandonAudio, so a refused
// import leaves the present audio as it was.
void ComposeView::importLink() {
    const auto link = kit::toUtf8(m_link->GetValue().Strip(wxString::both));
    if (link.empty()) {
        say("Paste a link first", a11y::kQueue);
        m_link->SetFocus();
        return;
    }
    if (!m_rights->GetValue()) {
        say("Tick that you have the rights to share this audio", a11y::kInterrupt);
        m_rights->SetFocus();
        return;
    }
    // Both answers are needed to judge the allowance. Until they have arrived the check is skipped
    // and the import goes ahead.
    if (m_limits && m_subscription) {
        const auto blocked =
            format::importBlockedText(m_subscription->url_imports_per_day, m_limits->imports_used_today,
                                      secondsSince1970(m_limits->import_cooldown_until), nowSeconds());
        if (!blocked.empty()) {
            say(blocked, a11y::kInterrupt);
            return;
        }
    }
    // Has to come before the next lines: it cancels the old token and clears m_preparing, both of
    // which are then set anew.
    abandonAudio();
    m_uploadingTake = false; // what goes up is the link's track, whatever was recorded before
    m_uploadCancel = CancelToken();
    m_preparing = true;
    setStatus("Importing\xE2\x80\xA6 this can take a minute for longer tracks.", true);
    // A missing uploader is reported through the ordinary result handler, so m_preparing is
    // cleared and the failure is shown as for an import that was tried.
    if (!m_ctx.uploader)
        return onAudioResult(Error{0, "upload", "Uploading isn't available.", {}}, true);
    m_ctx.uploader->importUrl(
        link, m_uploadCancel, [](upload::Progress) {},
        [this](Result<std::string> result) { onAudioResult(std::move(result), true); });
}

// The shared way up for takes and chosen files. Abandoning comes first, so the callbacks of an
// earlier upload are cancelled before the new one gets its own token.
void ComposeView::startUpload(const std::filesystem::path& file, std::optional<double> seconds) {
    abandonAudio();
    m_uploadCancel = CancelToken();
    m_preparing = true;
    m_uploadQuarter = 0;
    // A chosen file can go up while an older take still exists, so the paths are compared. The
    // answer decides whether Upload again is offered after a failure and whether publish uses the
    // take's length to recognise the voxlet.
    m_uploadingTake = !m_takePath.empty() && file == m_takePath;
    // abandonAudio has cleared m_takeUploadFailed, so this hides Upload again while the new
    // attempt runs.
    showSourceRows();
    setUploadStatus("Uploading\xE2\x80\xA6", false);
    if (!m_ctx.uploader)
        return onAudioResult(Error{0, "upload", "Uploading isn't available.", {}}, false);
    // The callbacks hold the view: the destructor cancels the token first, and the uploader tests
    // it on the UI thread before each call.
    m_ctx.uploader->uploadFile(
        file, seconds, m_uploadCancel, [this](upload::Progress p) { onUploadProgress(p); },
        [this](Result<std::string> result) { onAudioResult(std::move(result), false); });
}

// Stage 1 is processing by the service and stage 2 a stalled transfer; any other stage reports the
// fraction sent.
void ComposeView::onUploadProgress(const upload::Progress& progress) {
    if (progress.stage == 1) {
        setUploadStatus("Processing\xE2\x80\xA6 this can take a minute for longer recordings.", false);
        return;
    }
    if (progress.stage == 2) { // the sending stood still: said once, so a stall is never silence
        setUploadStatus(api::kStillSendingText, false);
        return;
    }
    // The last quarter goes in and the new one comes back, so m_uploadQuarter carries the memory
    // from one report to the next. startUpload sets it to 0. Reports not meant to be spoken still
    // update the field.
    const auto report = uploadProgressText(progress.fraction, m_uploadQuarter);
    m_uploadQuarter = report.quarter;
    if (report.speak)
        setUploadStatus(report.text, true);
    else
        setStatus(report.text, false);
}

// Uploads, imports and the renewed wait from publish all end here; import tells the wording and
// the follow-up apart.
void ComposeView::onAudioResult(Result<std::string> result, bool import) {
    m_preparing = false;
    // An import can change the day's count or start a cool-down, so the allowances are read again
    // whether it worked or not.
    if (import)
        loadLimits();
    if (!result) {
        // The service still holds the audio after a processing time-out: Publish waits on it again.
        if (result.error().code == "timeout" && !result.error().details.empty())
            m_processingId = result.error().details;
        // Kept beyond the status text, because publish passes it to publishRefusal to explain why
        // there is no audio.
        m_audioFailure = result.error().message;
        setStatus((import ? "Import failed: " : "Upload failed: ") + m_audioFailure, true);
        // The take is still on disk: it can go up again without being recorded again.
        m_takeUploadFailed = !import && m_uploadingTake;
        showSourceRows();
        return;
    }
    m_processingId.reset();
    m_audioFailure.clear();
    m_audioFileId = std::move(result).value();
    keepNow();
    setUploadStatus("Ready to publish", false);
}

// --- Destinations, allowances and publishing ------------------------------------------------------

void ComposeView::loadTargets() {
    // A failed answer also counts as loaded. Otherwise one lost list would hold rebuildTargets
    // back for good, although the other could still offer somewhere to post.
    m_ctx.api->call<models::ZonesListResponse>(sdk::zonesRequest(100, std::nullopt), m_requests,
                                               [this](Result<models::ZonesListResponse> result) {
                                                   m_zonesLoaded = true;
                                                   if (result)
                                                       m_zones = std::move(result.value().data.zones);
                                                   else
                                                       m_zonesFailed = true;
                                                   rebuildTargets();
                                               });
    loadBubbles();
}

void ComposeView::loadBubbles() {
    // Of two reads (a preferred bubble asks again) only the newer answer is taken.
    m_ctx.api->call<models::ListMyBubblesResponse>(
        sdk::myBubblesRequest(), m_requests,
        replies().latest(ComposeBubblesReply, [this](Result<models::ListMyBubblesResponse> result) {
            // After a failure the bubbles from an earlier read stay in m_bubbles, and the targets
            // are rebuilt from them.
            m_bubblesLoaded = true;
            if (result)
                m_bubbles = std::move(result.value().data.items);
            rebuildTargets();
        }));
}

void ComposeView::rebuildTargets() {
    if (!m_zonesLoaded || !m_bubblesLoaded)
        return;
    // The present target is copied, because the pointer from currentTarget points into m_targets,
    // which is replaced below. A kept target is used when nothing is selected yet, and exchange
    // empties it so that it is applied once.
    std::optional<format::PostTarget> before;
    if (const auto* target = currentTarget())
        before = *target;
    else if (m_keptTarget)
        before = std::exchange(m_keptTarget, std::nullopt);
    m_targets = format::postTargets(m_zones, m_bubbles);
    const auto choice = chooseTarget(m_targets, before, m_preferredBubble);
    if (choice.preferredMissing)
        say("That bubble is not one you can post in, so this is going somewhere else. Choose where it should "
            "go "
            "in Post to.",
            a11y::kInterrupt);
    // A preference is used once. If it stayed, the next rebuild could pull the member away from a
    // target chosen since.
    m_preferredBubble.clear();
    m_target->Clear();
    for (const auto& target : m_targets)
        m_target->Append(kit::fromUtf8(target.label));
    // The message takes up a row, but m_targets stays empty, so currentTarget still gives null and
    // the message cannot be taken for a target.
    if (m_targets.empty()) {
        m_target->Append(m_zonesFailed ? "Couldn't load where to post" : "Nowhere to post");
        m_target->SetSelection(0);
    } else {
        // Without a fitting choice nothing is selected, and currentTarget then gives null until
        // the member picks a target.
        m_target->SetSelection(choice.selection ? int(*choice.selection) : wxNOT_FOUND);
    }
    showTargetRows();
}

// Null before the control exists, with nothing selected, or on a placeholder row: selection 0 with
// no targets fails because 0 >= 0. The pointer is valid until m_targets is next replaced, so it
// should not be stored.
const format::PostTarget* ComposeView::currentTarget() const {
    const int selection = m_target ? m_target->GetSelection() : wxNOT_FOUND;
    if (selection < 0 || std::size_t(selection) >= m_targets.size())
        return nullptr;
    return &m_targets[std::size_t(selection)];
}

void ComposeView::loadDefaultVisibility() {
    m_ctx.api->call<models::UserSettingsResponse>(
        sdk::settingsRequest(), m_requests, [this](Result<models::UserSettingsResponse> result) {
            // A kept voxlet's own choice stands over the member's default.
            if (m_visibilityKept)
                return;
            // A failed request or a default_visibility setting whose value gives no row counts as
            // unreadable and is announced. When the answer holds no such setting at all, the first
            // choice stands and nothing is said.
            bool unreadable = !result;
            if (result) {
                const auto& settings = result.value().data;
                if (const auto row = defaultVisibilityRow(settings)) {
                    m_visibility->SetSelection(*row);
                } else {
                    for (const auto& setting : settings)
                        unreadable = unreadable || setting.key == "privacy.default_visibility";
                }
            }
            // SetSelection sends no event, so the choice's own onChange has not run and the
            // description has to be updated here.
            updateVisibilityDescription();
            // Better said than a silent "Public" the member did not choose.
            if (unreadable)
                say("Couldn't read your default visibility, so Public is selected. Check Who can see it.",
                    a11y::kQueue);
        });
}

void ComposeView::loadLimits() {
    // The allowances are read again after imports, refusals and returns to the window: an older
    // answer that comes late must not put back a used-up allowance or an ended cool-down.
    m_ctx.api->call<models::SummaryResponse>(
        sdk::summaryRequest(), m_requests,
        replies().latest(ComposeLimitsReply, [this](Result<models::SummaryResponse> result) {
            // After a failed read the last known allowances stay in use, so a lost connection does
            // not lift a wait that is already shown.
            if (!result)
                return;
            m_limits = result.value().data.limits;
            updateLimitTexts();
        }));
    m_ctx.api->call<models::MySubscriptionResponse>(
        sdk::mySubscriptionRequest(), m_requests,
        replies().latest(ComposeSubscriptionReply, [this](Result<models::MySubscriptionResponse> result) {
            if (!result)
                return;
            m_subscription = std::move(result.value().data);
            updateLimitTexts();
        }));
}

// Empty means there is no wait to report, which includes the time before the limits have arrived.
// The label and the check in publish share this text, so they agree on whether posting is held
// back.
std::string ComposeView::postLimitText() const {
    if (!m_limits)
        return {};
    return format::postWaitText(secondsSince1970(m_limits->recording_cooldown_until), nowSeconds());
}

void ComposeView::updateLimitTexts() {
    const auto now = nowSeconds();
    const auto postText = postLimitText();
    std::string importText;
    if (m_limits && m_subscription)
        importText =
            format::importLimitText(m_subscription->url_imports_per_day, m_limits->imports_used_today,
                                    secondsSince1970(m_limits->import_cooldown_until), now);
    // This can run every second, so the form is laid out again only when a label appears or
    // disappears, not for each changed text.
    bool changed = false;
    const auto apply = [&changed](wxStaticText* label, const std::string& text, bool shown) {
        if (label->GetLabel() != kit::fromUtf8(text))
            label->SetLabel(kit::fromUtf8(text));
        if (label->IsShown() != shown) {
            label->Show(shown);
            changed = true;
        }
    };
    apply(m_postLimit, postText, !postText.empty());
    apply(m_importLimit, importText, m_source == 2 && !importText.empty());
    if (changed)
        Layout();
    // The time has to be strictly later than now: with until at 100 and now at 100 the cool-down
    // is over.
    const auto future = [&now](const std::optional<std::int64_t>& until) {
        return until && TimePoint(std::chrono::seconds(*until)) > now;
    };
    // The timer runs only while a cool-down lies ahead. The tick that finds it over has already
    // updated the labels above, and then stops the timer. A running timer is not started again, as
    // that would restart its interval.
    if (m_limits && (future(m_limits->recording_cooldown_until) || future(m_limits->import_cooldown_until))) {
        if (!m_limitsTimer.IsRunning())
            m_limitsTimer.Start(kLimitsTickMs, wxTIMER_CONTINUOUS);
    } else {
        m_limitsTimer.Stop();
    }
}

void ComposeView::publish() {
    // Ignores a second press while the first publish has not been answered, so one form cannot
    // send two voxlets.
    if (m_publishing)
        return;
    const int state = m_recorder.status().state;
    // Gathers what the decision depends on at one moment. The title and target used in the body
    // below come from this same snapshot.
    PublishState check{.postLimitText = postLimitText(),
                       .recording = state == audio::Recorder::Recording || state == audio::Recorder::Paused,
                       .preparing = m_preparing,
                       .audioFileId = m_audioFileId,
                       .audioFailure = m_audioFailure,
                       .title = kit::toUtf8(m_title->GetValue()),
                       .target = currentTarget()};
    // After a processing time-out the service still holds the audio: wait on it again.
    if (!check.audioFileId && !check.preparing && m_processingId && !check.recording &&
        check.postLimitText.empty()) {
        // The old token is cancelled before it is replaced, so that a callback from the earlier
        // attempt cannot report as well.
        m_uploadCancel.cancel();
        m_uploadCancel = CancelToken();
        m_preparing = true;
        const auto id = *m_processingId;
        setStatus("Processing\xE2\x80\xA6 this can take a minute for longer recordings.", true);
        if (m_ctx.uploader)
            m_ctx.uploader->waitForProcessing(
                id, m_uploadCancel, [](upload::Progress) {},
                [this](Result<std::string> r) { onAudioResult(std::move(r), false); });
        // This press gets the audio ready and publishes nothing. Once the status says "Ready to
        // publish", the member has to press Publish again.
        return;
    }
    m_error.clear();
    if (const auto refusal = publishRefusal(check)) {
        // A refusal without a control name is shown with no control attached.
        auto* control = refusal->focus.empty() ? nullptr : FindWindow(refusal->focus);
        m_error.refuse(m_ctx, refusal->text, control);
        return;
    }
    // Reading the audio id and the target through * relies on publishRefusal having returned a
    // refusal when either is missing. The body is a value of its own, so later edits to the form
    // do not change what is sent.
    const auto body = voxletBody(*m_audioFileId, check.title, *check.target,
                                 std::string(visibilityAt(m_visibility->GetSelection()).key),
                                 m_explicit->GetValue(), m_ai->GetValue());
    keepNow(); // the record it is kept by, made now when nothing made it yet
    m_publishing = true;
    m_publishBusy->begin();
    // A late answer is settled by reading the member's voxlets: one that went out is never offered again.
    const std::string me = m_ctx.auth ? m_ctx.auth->userId() : std::string();
    // Tells whether the view heard the answer. It is shared because the view's reply and the
    // sending code run separately: if the window has gone, the wrapped reply does not run, the
    // flag stays false, and the result is spoken through the context instead.
    auto heard = std::make_shared<bool>(false);
    // A copy, because m_keptId is set to 0 on success and the view itself may be gone when the
    // record is settled.
    const auto keptId = m_keptId;
    auto onView = replies().wrap([this, heard](Result<models::VoxletSuccessResponse> result) {
        *heard = true;
        m_publishing = false;
        m_publishBusy->end();
        if (!result) {
            // Too many posts in a short time gets its own words, and the allowances are read again
            // below so that the wait can be shown.
            const std::string text = result.error().status == 429
                                         ? "You're posting too quickly. Wait a moment and publish again."
                                         : "Couldn't publish: " + failureWords(result.error());
            say(text, a11y::kInterrupt);
            m_error.show(kit::fromUtf8(text), nullptr);
            if (result.error().status == 429)
                loadLimits();
            return;
        }
        say("Published", a11y::kQueue);
        m_keptId = 0; // its record went with the publish, and its take with it
        // With m_keptId now 0, a path left set would make the destructor try to remove the file
        // itself.
        m_takePath.clear();
        // Set before onClose, which may lead straight to the destructor.
        m_finished = true;
        if (onClose)
            onClose();
    });
    // No window token: the answer is heard also once the window has gone (closed while it published,
    // or the program ending), and the voxlet's record is settled by it, so none is lost unsaid.
    auto onRefused = onView; // the read of the mark may fail before the publish goes
    // The take's length tells it from a like-titled voxlet only when the take is what went up.
    SentVoxlet sent{me, check.title,
                    m_uploadingTake && m_takeSeconds > 0 ? std::optional(m_takeSeconds) : std::nullopt};
    // Describes how to recognise this voxlet among the member's own. The order from here is:
    // withMark reads the mark, kept->publishing records it, send posts the body, settleVoxlet
    // closes the record, and onView updates the form.
    auto look = publishedVoxletLook(m_ctx, sent, std::nullopt);
    // Captures no view, only the context, values and a weak reference to the store, so it can run
    // after the window has closed. It moves its captures out when it is called and is therefore
    // good for one call.
    auto send = [ctx = &m_ctx, body, keptId, since = std::move(look.since), onView = std::move(onView), heard,
                 store = app::KeptTakes::weakOf(m_ctx),
                 watch = SendWatch{replies().token(), {}}](const app::SendMark& mark) mutable {
        sendChecked<models::VoxletSuccessResponse>(
            *ctx, sdk::publishVoxletRequest(body), std::move(watch), wantedWhile(store), since(mark),
            [onView = std::move(onView), heard, keptId, store,
             ctx](Result<models::VoxletSuccessResponse> result) mutable {
                // The outcome and the failure text are taken now, because result is moved into
                // onView below and cannot be read after that.
                const bool published = result.ok();
                const std::string reason = published ? std::string() : failureWords(result.error());
                // One whose fate no look learnt is offered again too, with a warning: the member decides.
                if (const auto kept = store.lock())
                    kept->settleVoxlet(keptId, published);
                // The record is settled first: a successful reply can close the window, and the
                // record has to be settled whether or not a window is left.
                onView(std::move(result)); // runs now while the window stands
                if (*heard || !store.lock())
                    return;
                // Spoken through the context and not through say, since the view may no longer
                // exist.
                if (published)
                    kit::speak(*ctx, "Published", a11y::kQueue);
                else
                    kit::speak(*ctx,
                               "Couldn't publish: " + reason + ". It's kept: New voxlet opens it again.",
                               a11y::kInterrupt);
            });
    };
    // What the service held of the member's voxlets is read first, and the publish goes only once the
    // disk holds it with that mark: a crash after it is settled by a look at the next start that counts
    // only what is newer, never offered for publishing again as if it hadn't gone.
    withMark(look, [ctx = &m_ctx, keptId, onRefused = std::move(onRefused), heard,
                    store = app::KeptTakes::weakOf(m_ctx),
                    send = std::move(send)](Result<app::SendMark> mark) mutable {
        // If the store has gone, the method ends here and nothing is sent.
        const auto kept = store.lock();
        if (!kept)
            return;
        // Without a mark the publish has not been sent, so the record is settled as unpublished.
        // The view gets the error through onRefused, and if it did not hear it, the message is
        // spoken through the context.
        if (!mark.ok()) {
            kept->settleVoxlet(keptId, false);
            onRefused(Result<models::VoxletSuccessResponse>(mark.error()));
            if (!*heard)
                kit::speak(*ctx,
                           "Couldn't publish: " + mark.error().message +
                               ". It's kept: New voxlet opens it again.",
                           a11y::kInterrupt);
            return;
        }
        kept->publishing(keptId, mark.value(),
                         [send = std::move(send), mark = mark.value()](Result<Unit>) mutable { send(mark); });
    });
}

} // namespace sonvela::ui
