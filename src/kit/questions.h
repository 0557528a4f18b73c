#pragma once
// Questions that stop the member before an action: a screen reader reads the question as the window
// opens, Tab goes between the answers (and a check box the question carries) and never onto its texts,
// and a question put away without an answer is said to be so, because the focus coming back to the
// control that asked would otherwise sound as if the action had been done.

#include <wx/string.h>

#include <optional>
#include <vector>

class wxWindow;

namespace sonvela::a11y {
class Announcer;
}

namespace kit {

/// The voice the kit says its own words with (a question was cancelled, a form is still busy); the
/// program sets it once, before the first question, and clears it when that voice goes. Without one
/// nothing is said.
void setQuestionVoice(sonvela::a11y::Announcer* announcer);
/// Says `text` (a question's cancel) through that voice, queued; nothing for an empty text.
void sayQuestionCancelled(const wxString& text);
/// Says `text` through that voice, queued; nothing for an empty text.
void sayQueued(const wxString& text);

/// Keeps the texts of GTK's own message boxes (askYesNo's) out of the Tab order while it lives: GTK
/// makes them selectable, so Tab stopped on them and Enter there answered Cancel without a word.
class PlainMessageBoxTexts {
public:
    PlainMessageBoxTexts();
    ~PlainMessageBoxTexts();
    PlainMessageBoxTexts(const PlainMessageBoxTexts&) = delete;
    PlainMessageBoxTexts& operator=(const PlainMessageBoxTexts&) = delete;

private:
    unsigned m_signal = 0;
    unsigned long m_hook = 0;
};

/// A question with answers of its own and, when `checkBox` is set, a check box beside them.
struct QuestionDialogOptions {
    wxString title{};
    wxString question{};
    /// The answers, as button labels with their Alt+letters ("&Keep running"); the first has the
    /// focus and takes Enter.
    std::vector<wxString> answers{};
    /// The label of the put-away answer ("Cancel"); Escape and closing the window choose it too.
    wxString cancelLabel = "Cancel";
    wxString checkBox{};
    /// What is said when the question is put away; empty says nothing.
    wxString cancelledText = "Cancelled";
};

struct QuestionAnswer {
    /// The index of the chosen answer, or empty when the question was put away.
    std::optional<std::size_t> answer;
    bool checked = false;
};

/// Shows the question modally. The question is a text of the window that labels nothing, so a screen
/// reader reads it with the window's name; the check box is read by its own label.
QuestionAnswer askQuestion(wxWindow* parent, const QuestionDialogOptions& options);

} // namespace kit
