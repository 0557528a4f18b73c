#pragma once
// GTK's list and table cells answer "which header cells head this cell" with nothing at all when the
// list shows no header, where the accessibility bridge expects a list: every time a screen reader
// reads a row the bridge then logs a critical and answers an empty list anyway. They now answer an
// empty list themselves.

namespace sonvela::a11y {

/// Installs that answer. Call once the toolkit is up, before the first window; later calls do
/// nothing. UI thread only.
void answerCellHeadersAsLists();

} // namespace sonvela::a11y
