#pragma once
// What the "Send a report" form asks and sends, apart from its window: the areas a problem can be
// about, the checks before sending, and the report built from the answers.

#include "report/reports.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::app {

struct RecordingPrefs;

/// Which extra details a report about an area carries.
enum class ReportDetails { None = 0, Hangout = 1, Audio = 2 };

struct ReportArea {
    const char* label; ///< shown in the choice and sent as the title
    const char* tag;   ///< sent as the area
    ReportDetails details;
    bool asksWho; ///< asks whom the member could not hear
};

inline constexpr std::array<ReportArea, 7> reportAreas{{
    {"Hangout audio", "hangout_audio", ReportDetails::Hangout, true},
    {"Hangouts", "hangout", ReportDetails::Hangout, false},
    {"Playing voxlets", "playback", ReportDetails::Audio, false},
    {"Recording or posting", "recording", ReportDetails::Audio, false},
    {"Messages and comments", "messages", ReportDetails::None, false},
    {"Screen reader or keys", "access", ReportDetails::None, false},
    {"Something else", "other", ReportDetails::None, false},
}};

/// Another person of the current hangout.
struct ReportPerson {
    std::string name;     ///< display name
    std::string identity; ///< room identity
};

/// The answers of the form as they stand.
struct ReportAnswers {
    std::optional<std::size_t> area; ///< index into reportAreas
    /// Index into the who entries: the people, then "Everyone", then "Something else".
    std::optional<std::size_t> who;
    std::string what; ///< as typed
};

/// The reasons a form is not ready to send, in the order they are checked.
enum class ReportProblem { None, NoArea, NoWho, NoDescription };

/// The entries of the who question: each person, then "Everyone" and "Something else".
std::vector<std::string> whoEntries(const std::vector<ReportPerson>& others);
/// Whether the who question is shown for the answers.
bool asksWho(const ReportAnswers& answers, const std::vector<ReportPerson>& others);
/// The who text sent: empty when the question is hidden or unanswered; a person as
/// "name (first 12 bytes of the identity)".
std::string whoText(const ReportAnswers& answers, const std::vector<ReportPerson>& others);
/// Text with blanks, tabs and line breaks removed at both ends.
std::string trimmed(const std::string& text);
ReportProblem checkReport(const ReportAnswers& answers, const std::vector<ReportPerson>& others);
/// The sentence spoken for a problem; empty for none.
const char* problemText(ReportProblem problem);

/// One line naming the recording and output choices:
/// "microphone system default, stereo, level 100%, output system default".
std::string audioSummary(const RecordingPrefs& recording, const std::string& output);

/// What the report carries besides the answers; read when the member sends.
struct ReportFacts {
    std::string userId; ///< empty when signed out
    std::string email;
    std::vector<std::pair<std::string, std::string>> hangoutDiagnostics;
    std::string audio; ///< the audio summary
};

/// The report for answers that passed the check; its log is filled just before sending.
report::ProblemReport buildReport(const ReportAnswers& answers, const std::vector<ReportPerson>& others,
                                  const ReportFacts& facts);

} // namespace sonvela::app
