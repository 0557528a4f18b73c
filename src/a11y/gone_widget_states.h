#pragma once
// GTK 3 answers "what state is this accessible in" with nothing once its widget is gone (buttons,
// labels, entries, windows and more), where ATK requires a state set. The accessibility bridge keeps
// such accessibles for a while after a window closes and asks them again whenever a screen reader
// reads the tree, so every read printed criticals and told the reader nothing. They now answer
// "defunct", as GTK's other gone widgets do.

namespace sonvela::a11y {

/// Installs that answer. Call once the toolkit is up, before the first window; later calls do
/// nothing. UI thread only.
void answerGoneWidgetsAsDefunct();

} // namespace sonvela::a11y
