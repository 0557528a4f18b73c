#pragma once
// What the transcript page shows for each answer, what it says when the making ends, and where
// "Play from here" starts: the page's rules, tested without a display.

#include "sdk/models/voxlet_transcript.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

inline constexpr const char* kTranscriptLoading = "Loading the transcript…";
inline constexpr const char* kTranscriptBeingMade =
    "The transcript is being made. Checking every 10 seconds.";

/// "pending" or "processing": the service is still making it.
bool transcriptBeingMade(const std::string& status);

/// How one transcript answer is shown.
struct TranscriptDisplay {
    std::string text;      ///< UTF-8, what the text box holds
    bool playable = false; ///< "Play from here" is enabled
    bool poll = false;     ///< ask again in 10 s
};
TranscriptDisplay transcriptDisplay(const sdk::models::Transcript& transcript);

/// "Transcript ready" or "Transcript unavailable" when the making just ended; else nothing.
std::optional<std::string> transcriptAnnouncement(const std::string& previousStatus,
                                                  const std::string& status);

/// The start time for the caret, in seconds: the word the caret is in (or after), one second
/// earlier, never below 0; the last timed word when the text has more words than timings.
std::optional<double> transcriptStart(const std::vector<sdk::models::TranscriptWord>& words,
                                      const std::string& text, std::size_t caret);

/// Where playback really begins: the player resumes another voxlet only beyond 5 s, so a start
/// there begins at 0; the current voxlet seeks to the start itself.
double effectiveStart(double start, bool sameVoxlet);

} // namespace sonvela::ui
