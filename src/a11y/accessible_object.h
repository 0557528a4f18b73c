#pragma once
// Accessible names and descriptions on GTK. wx 3.2 on GTK has no wxAccessible, so these set and read
// the ATK object of the window's GTK widget, which the AT-SPI bridge exposes to screen readers.
// UI thread only. Texts are UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace sonvela::a11y {

/// Makes `name` the window's accessible name; ATK raises the name-changed notice itself.
void setAccessibleName(wxWindow* window, const std::string& name);
/// Makes `description` the window's accessible description.
void setAccessibleDescription(wxWindow* window, const std::string& description);
/// The window's accessible name as ATK reports it (empty when none).
std::string accessibleName(wxWindow* window);
/// The window's accessible description as ATK reports it (empty when none).
std::string accessibleDescription(wxWindow* window);
/// Tells assistive technology that the window's value changed, so it reads it again.
void notifyAccessibleValueChanged(wxWindow* window);
/// For a slider: `text` says its value as it shows ("0:37 of 1:34", "100 %"), asked again at every
/// read (a screen reader reads it as the object attribute "valuetext" in place of the bare number).
/// An empty function gives the bare number back. Does nothing for a window that is not a slider.
void setAccessibleValueText(wxWindow* slider, std::function<std::string()> text);
/// The value of one of the window's accessible object attributes, as a screen reader reads it.
std::optional<std::string> accessibleAttribute(wxWindow* window, const std::string& name);
/// Gives the window the status-bar role, which screen readers look for when asked to read the status.
void markAsStatusBar(wxWindow* window);
/// True when the window's accessible role is the status bar.
bool isStatusBar(wxWindow* window);
/// True when assistive technology counts the window as showing: it and every parent are on the
/// screen (a page of a tab not chosen, or a window hidden in the tray, is not).
bool isShowing(wxWindow* window);

/// Ties a control to the text that names it, both ways: the control is labelled by the label, and the
/// label is the label for the control.
void setLabelRelation(wxWindow* control, wxWindow* label);
/// Unties them again (a label emptied of its text names nothing).
void clearLabelRelation(wxWindow* control, wxWindow* label);
/// Ties a control to the text that explains it, both ways (described by, description for), so a
/// screen reader takes the text for the control's explanation and not for a loose text of the page.
void setDescriptionRelation(wxWindow* control, wxWindow* text);
/// For a titled group (a section's box): ties the group to its title both ways, and marks the title
/// as repeating the group's name. GTK lists the title after the group's contents, where a screen
/// reader walking the texts would take it for the caption of what follows.
void tieGroupToTitle(wxWindow* box);
/// The names of what labels the window (its labelled-by relation), in order.
std::vector<std::string> labelledByNames(wxWindow* window);
/// The names of what the text explains (its description-for relation), in order.
std::vector<std::string> describedNames(wxWindow* text);
/// Runs `changed` after each change of the label's text, made by any code, while the label lives.
void onLabelTextChanged(wxWindow* label, std::function<void()> changed);

/// For a data-view list: the row that has the keyboard focus (the tree view's cursor), if any.
std::optional<int> focusedRow(wxWindow* dataView);
/// For a data-view list: the accessible name of the cell at (row, column), read from the ATK table
/// that the tree view exposes, which is what a screen reader says for that row.
std::string rowAccessibleName(wxWindow* dataView, int row, int column = 0);

} // namespace sonvela::a11y
