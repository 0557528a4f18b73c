#pragma once
// The "Licences" dialog: the notices of the other software the program uses, read from the notices
// file beside the program.

#include <filesystem>

class wxWindow;

namespace sonvela::ui {

/// Shows the notices modally, or a warning saying where the file belongs when it holds none.
void showLicences(wxWindow* parent);
/// The same with the notices file looked for in `folder`.
void showLicences(wxWindow* parent, const std::filesystem::path& folder);

} // namespace sonvela::ui
