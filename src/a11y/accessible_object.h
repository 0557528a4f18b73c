#pragma once
// Accessible names and descriptions on GTK. wx 3.2 on GTK has no wxAccessible, so these set and read
// the ATK object of the window's GTK widget, which the AT-SPI bridge exposes to screen readers.
// UI thread only. Texts are UTF-8.

#include <optional>
#include <string>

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
/// Gives the window the status-bar role, which screen readers look for when asked to read the status.
void markAsStatusBar(wxWindow* window);
/// True when the window's accessible role is the status bar.
bool isStatusBar(wxWindow* window);

/// For a data-view list: the row that has the keyboard focus (the tree view's cursor), if any.
std::optional<int> focusedRow(wxWindow* dataView);
/// For a data-view list: the accessible name of the cell at (row, column), read from the ATK table
/// that the tree view exposes, which is what a screen reader says for that row.
std::string rowAccessibleName(wxWindow* dataView, int row, int column = 0);

} // namespace sonvela::a11y
