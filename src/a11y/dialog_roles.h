#pragma once
// The toolkit's own dialogs are plain GTK windows, which GTK reports as frames: a screen reader then
// says "frame" on opening one and reads none of its loose texts, as it does for a dialog. Windows that
// are marked as dialogs (the toolkit marks every one of its dialogs so for the window manager) answer
// the dialog role instead; GTK's own dialogs and alerts keep theirs.

class wxWindow;

namespace sonvela::a11y {

/// Installs that answer. Call once the toolkit is up, before the first window; later calls do
/// nothing. UI thread only.
void reportDialogsAsDialogs();

/// A top-level window that works as a dialog without being one (a composing window beside the main
/// one) answers the dialog role too. Needs reportDialogsAsDialogs.
void reportAsDialog(wxWindow* window);

} // namespace sonvela::a11y
