#pragma once
// A read-only box that shows its whole text: as many wrapped lines as the text takes at the box's
// width, so a sentence is never cut at the box's edge.

class wxTextCtrl;

namespace kit {

/// Sets the least height of a multi-line box (wrapped as the toolkit's default, at words and, in a
/// word longer than the line, between characters) to what its text takes at `width` pixels (its
/// own width when 0), and at least `minLines` lines; true when that height changed.
bool fitHeightToText(wxTextCtrl& box, int minLines, int width = 0);

} // namespace kit
