#pragma once
// A check list as a screen reader should meet it: one column whose rows read as their text and check
// mark, and a row that is focused whenever the list is.

class wxCheckListBox;

namespace kit {

/// GTK draws a check list's marks in a column of their own, so a screen reader reports two columns
/// and reads a row's mark apart from its text; this draws the mark in the text's column, where the
/// reader says "Walks, 1 voxlet, not checked". The list also selects a row as it takes the focus,
/// the first when none is chosen: a list focused before its window showed (a dialog's first control)
/// would otherwise hold the focus on no row, and a screen reader would read none.
void readAsOneColumn(wxCheckListBox* list);
/// Puts the cursor on the selected row, else the first; a list filled before its window shows calls
/// it, so that taking the focus moves nothing: a screen reader takes a cursor move just after a
/// dialog's window came up for a new focus and cuts off the dialog's name.
void focusARow(wxCheckListBox* list);

} // namespace kit
