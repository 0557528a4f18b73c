#pragma once
// A list row that draws a check mark beside its text is one cell holding two: the mark and the text.
// GTK reports the mark's changes on the inner mark alone, which a screen reader never focuses (it
// focuses the row's cell), so a row checked by Space was said by no one. The row's cell now carries
// its mark's state and tells of its changes.

namespace sonvela::a11y {

/// Installs that answer. Call once the toolkit is up, before the first window; later calls do
/// nothing. UI thread only.
void reportCheckRowsAsChecked();

} // namespace sonvela::a11y
