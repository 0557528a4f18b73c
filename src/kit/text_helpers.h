#pragma once
// Small helpers many screens share: UTF-8 text, growing a window to its best size, text boxes, and
// choices that map selection 0 to the default (stored as the empty name).

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class wxTextCtrl;
class wxWindow;

namespace kit {

/// UTF-8 text as a toolkit string (the toolkit's own conversion, length given, so no terminator is
/// needed and embedded zeros survive).
wxString fromUtf8(const std::string& text);
/// The most characters a list row's line shows: a row that the service filled with a hundred
/// thousand would hold up the window's layout.
inline constexpr std::size_t kShownRowLimit = 1000;
/// A list row's line as it is shown and named: cut at kShownRowLimit characters, ending in "…".
wxString shownRow(const wxString& text);
/// A toolkit string as UTF-8 text (embedded zeros survive).
std::string toUtf8(const wxString& text);
/// Text that is UTF-8 already: the toolkit string made from it would go through the locale.
std::string toUtf8(const std::string& text) = delete;
/// Lays out the window's top-level parent and grows it to its best size; never shrinks it.
void growToFit(wxWindow* window);
/// Puts UTF-8 text in front of the box's text (a line break between in a multi-line box, else a
/// space), keeping the caret at the same distance from the end.
void prependText(wxTextCtrl& box, const std::string& text);
/// The box's text trimmed, in UTF-8; the box is cleared when that is not empty.
std::string takeText(wxTextCtrl& box);
/// A message box's keys: Enter alone sends, once however long it is held (Shift+Enter and Ctrl+Enter
/// still break the line), and Escape alone asks `cancel`, which answers whether it took the key.
void bindSendKeys(wxTextCtrl& box, std::function<void()> send, std::function<bool()> cancel);
/// A one-line box that acts on Enter acts on the Enter key only, and once however long it is held.
/// GTK's Ctrl+M is a carriage return too, so Ctrl+Shift+M (a menu shortcut) would send the
/// half-typed line; such a key runs its menu command instead, or nothing.
void enterOnlyOnTheEnterKey(wxTextCtrl& box);
/// Keeps a multi-line box to `limit` characters. GTK keeps no limit on such a box (and asserts when
/// asked to), so longer text is cut back as it comes in, the caret staying where it was.
void limitMultilineLength(wxTextCtrl& box, std::size_t limit);
/// Runs `full` whenever typed or pasted text would take a one-line box past its maximum length: GTK
/// then puts none of it in, and the member should hear why.
void onTextTooLong(wxTextCtrl& box, std::function<void()> full);
/// A volume's or a level's percentage as its slider shows and a screen reader reads it: "80%".
wxString percentText(int percent);
/// `first` followed by the names.
std::vector<wxString> choiceItems(const wxString& first, const std::vector<std::string>& names);
/// The choice selection for `name`: 0 for empty or unknown, else its 1-based position.
int choiceIndex(const std::vector<std::string>& names, const std::string& name);
/// The name for a choice selection; empty for 0 and out-of-range selections.
std::string choiceName(const std::vector<std::string>& names, int selection);
/// The buttons of one box, each with an Alt+letter of its own: a label that marks one with "&" keeps
/// it; each other label, in order, takes its first letter or digit that no label before has ("&&" is
/// an ampersand and no letter). A label left with no free letter stays as it is.
std::vector<wxString> withAltLetters(std::vector<wxString> labels);

} // namespace kit
