#pragma once
// GTK selects a one-line field's text when the field takes the keyboard focus. The selection moves the
// caret too, and a screen reader that learns of the caret in the newly focused field before it learns
// of the focus takes the caret for the focus: it says "1.0 selected" and never the field's name
// ("Default speed text"). Fields keep their text unselected when they take the focus, so a screen
// reader says the field, its name and its text.

namespace sonvela::a11y {

/// Leaves a field's text as it is when the field takes the focus, in every field of the program.
/// Call once the toolkit is up. UI thread only.
void keepFieldTextOnFocus();

} // namespace sonvela::a11y
