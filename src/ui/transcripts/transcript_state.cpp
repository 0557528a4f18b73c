/*
 * Turns a transcript answer into what the page shows, says and plays, without touching a window.
 * The status string decides the text, the play button and the polling, and the pair of old and new
 * status decides the announcement.
 */
#include "ui/transcripts/transcript_state.h"

#include "text/notification_text.h"
#include "text/voxlet_text.h"

#include <algorithm>

namespace sonvela::ui {

namespace {
constexpr double kResumeAfterSeconds = 5.0;
} // namespace

bool transcriptBeingMade(const std::string& status) {
    return status == "pending" || status == "processing";
}

TranscriptDisplay transcriptDisplay(const sdk::models::Transcript& t) {
    TranscriptDisplay shown;
    if (t.status == "done") {
        // The display text wins over the plain one; with neither, the box is empty.
        shown.text = format::trim(t.text_display.value_or(t.text.value_or("")));
        // Text without word timings can be read but gives no place to start from.
        shown.playable = t.words && !t.words->empty();
    } else if (transcriptBeingMade(t.status)) {
        shown.text = kTranscriptBeingMade;
        shown.poll = true;
    } else if (t.status == "skipped") {
        shown.text = t.skip_reason == std::optional<std::string>("low_speech")
                         ? "No transcript: this voxlet has too little speech."
                         : "No transcript for this voxlet.";
    } else if (t.status == "failed") {
        shown.text = "The transcript couldn't be made.";
    } else {
        shown.text = "This voxlet has no transcript.";
    }
    return shown;
}

std::optional<std::string> transcriptAnnouncement(const std::string& previousStatus,
                                                  const std::string& status) {
    // Only the step from being made to finished counts, so an empty previous status, as on a first
    // load, announces nothing.
    if (!transcriptBeingMade(previousStatus) || transcriptBeingMade(status))
        return std::nullopt;
    return status == "done" ? "Transcript ready" : "Transcript unavailable";
}

std::optional<double> transcriptStart(const std::vector<sdk::models::TranscriptWord>& words,
                                      const std::string& text, std::size_t caret) {
    if (words.empty())
        return std::nullopt;
    // The empty case has returned above, so size() - 1 cannot wrap. With 10 timings, a caret in
    // word index 12 uses index 9.
    const std::size_t index = std::min(format::wordIndexAt(text, caret), words.size() - 1);
    // A word at 12.4 s starts at 11.4; one at 0.6 would give -0.4 and starts at 0.
    const double start = words[index].start - 1.0;
    return start > 0 ? start : 0.0;
}

double effectiveStart(double start, bool sameVoxlet) {
    // For another voxlet 3.2 s, and exactly 5 s, become 0; for the current one 3.2 stays 3.2.
    if (sameVoxlet || start > kResumeAfterSeconds)
        return start;
    return 0.0;
}

} // namespace sonvela::ui
