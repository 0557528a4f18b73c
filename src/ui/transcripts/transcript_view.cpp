/*
 * Opens a transcript page, keeps it up to date and starts playback from the caret. initUi sends
 * the first request; each reply goes through apply, which stores the transcript, updates the
 * controls and starts or stops the poll timer, whose firing calls load again. playFromHere works
 * from the transcript stored last and the caret in the text box, with the rules of
 * transcript_state deciding the start.
 */
#include "ui/transcripts/transcript_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/field_text.h"
#include "kit/text_helpers.h"
#include "kit/view_stack.h"
#include "playback/playback_controller.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/time_text.h"
#include "ui/navigation.h"
#include "ui/transcripts/transcript_state.h"

#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/textctrl.h>

namespace sonvela::ui {

namespace {
constexpr std::chrono::milliseconds kPollEvery{10000};
}

void openTranscript(app::AppContext& context, const sdk::models::Voxlet& voxlet) {
    if (!context.stack) {
        spdlog::warn("ui: no view stack to open the transcript of {} on", voxlet.public_id);
        return;
    }
    // The key is made from the voxlet's public id, so pages of different voxlets are told apart.
    kit::openPage(*context.stack, kit::pageKey("transcript", voxlet.public_id),
                  [&] { return new TranscriptView(context.stack, context, voxlet); });
}

bool handleTranscriptKey(app::AppContext& context, const wxKeyEvent& event,
                         const sdk::models::Voxlet& voxlet) {
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+T is not taken. Key-down events give
    // letters in upper case, hence 'T'.
    if (event.GetKeyCode() != 'T' || event.GetModifiers() != wxMOD_CONTROL)
        return false;
    openTranscript(context, voxlet);
    return true;
}

TranscriptView::TranscriptView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
                               TimerFactory timers)
    : kit::ViewPanel(parent), m_context(context), m_voxlet(std::move(voxlet)), m_timers(std::move(timers)) {
    setTitle("Transcript");
}

TranscriptView::~TranscriptView() {
    retire();
    // The timer is made in initUi, so a view that was never built has none. Its callback holds
    // this view, so it must not fire once the view is going.
    if (m_pollTimer)
        m_pollTimer->stop();
}

wxWindow* TranscriptView::focusTarget() {
    // Until initUi has made the text box, the base class chooses.
    return m_text ? m_text : kit::ViewPanel::focusTarget();
}

void TranscriptView::initUi() {
    m_text = addTextbox({.caption = "Transcript",
                         .value = kit::fromUtf8(kTranscriptLoading),
                         .multiline = true,
                         .readOnly = true,
                         .proportion = 1});
    m_play =
        addButton({.label = "Play from here", .onClick = [this] { playFromHere(); }, .section = "buttons"});
    // Made before the first load, because apply uses the timer without a null check.
    m_pollTimer = m_timers(*this, [this] { load(); });
    load();
}

void TranscriptView::load() {
    m_context.api->call<sdk::models::TranscriptResponse>(
        sdk::transcriptRequest(m_voxlet.public_id), replies().token(),
        replies().wrap([this](Result<sdk::models::TranscriptResponse> reply) { apply(reply); }));
}

void TranscriptView::apply(const Result<sdk::models::TranscriptResponse>& reply) {
    if (!reply.ok()) {
        // A failed request returns before the timer is touched, so a poll already running asks
        // again at its next turn, and m_transcript keeps the last good answer.
        kit::reportStatus(m_context, m_text,
                          kit::fromUtf8("Couldn't load the transcript: " + reply.error().message),
                          a11y::kInterrupt);
        return;
    }
    // Taken before m_transcript is replaced. It is empty on the first answer, so a transcript that
    // was ready all along is not announced.
    const std::string previous = m_transcript ? m_transcript->status : std::string();
    m_transcript = reply.value().data;
    const auto shown = transcriptDisplay(*m_transcript);
    const wxString text = kit::fromUtf8(shown.text);
    // An unchanged text is left alone, so the caret keeps its place while the view polls.
    kit::replaceFieldText(*m_text, text);
    m_play->Enable(shown.playable);
    Layout();
    if (shown.poll) {
        // The timer repeats, so it is started once and left to run through later answers that
        // still say to poll.
        if (!m_pollTimer->running())
            m_pollTimer->start(kPollEvery, false);
        return;
    }
    m_pollTimer->stop();
    if (const auto spoken = transcriptAnnouncement(previous, m_transcript->status))
        kit::speak(m_context, *spoken, a11y::kQueue);
}

void TranscriptView::playFromHere() {
    // Checked here as well as by the button's state, since this method is public and can be called
    // before any answer has come.
    if (!m_transcript || !m_transcript->words || m_transcript->words->empty())
        return;
    // The max keeps a negative caret position from turning into a huge unsigned number.
    const auto start = transcriptStart(*m_transcript->words, m_text->GetValue().utf8_string(),
                                       static_cast<std::size_t>(std::max(0L, m_text->GetInsertionPoint())));
    if (!start)
        return;
    auto& playback = *m_context.playback;
    const auto& current = playback.currentVoxlet();
    const bool same = current && current->public_id == m_voxlet.public_id;
    const double from = effectiveStart(*start, same);
    // The voxlet already loaded is moved in place. togglePause would stop one that is playing, so
    // it is called only in the other states.
    if (same) {
        playback.seek(from);
        if (playback.contentPlayer().status().state != audio::ContentPlayer::Playing)
            playback.togglePause();
    } else {
        auto copy = m_voxlet;
        // The start travels as the copy's listening progress, from which the player resumes;
        // m_voxlet itself keeps its own progress.
        copy.listen_progress = sdk::models::ListenProgress{false, from};
        playback.play(copy);
    }
    // What is said is where playback begins: near the start of another voxlet that is 0:00.
    kit::speak(m_context, "Playing from " + format::durationText(from), a11y::kQueue);
}

} // namespace sonvela::ui
