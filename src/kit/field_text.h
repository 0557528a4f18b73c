#pragma once
// Changing the text of a read-only field that may hold the focus.

#include <optional>

class wxString;
class wxTextCtrl;

namespace kit {

/// Puts `text` in a read-only field without telling a screen reader of the change as it happens;
/// it reads the new text when it reads the field. A screen reader handles events late, and one
/// that sees the caret of a field that has just taken the focus move takes the field silently, so
/// the focus event that follows says nothing either. The program says what such a field's change
/// means itself. A multi-line field only; a one-line field takes its value as usual. `caret`, when
/// given, is where the caret goes in the new text (held within it), placed as quietly: a page's
/// summary filled as the page opens keeps the reader's place, or starts it at the top.
void replaceFieldText(wxTextCtrl& field, const wxString& text, std::optional<long> caret = std::nullopt);

} // namespace kit
