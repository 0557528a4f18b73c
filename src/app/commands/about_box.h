#pragma once
// Help > About: the toolkit's standard about box with the program's name, version, one line on what
// it is, and the licences of the software it uses.

#include <wx/aboutdlg.h>

#include <filesystem>

class wxWindow;

namespace sonvela::ui {

/// What the box shows, with the notices file looked for in `folder`.
wxAboutDialogInfo aboutInfo(const std::filesystem::path& folder);
/// Shows the box for the program beside its notices file.
void showAbout(wxWindow* parent);

} // namespace sonvela::ui
