#pragma once
// The "Licences" dialog: the notices of the other software the program uses, read from the notices
// file beside the program.

#include "text/notices.h"

#include <filesystem>

class wxWindow;
class wxString;

namespace sonvela::ui {

/// Shows the notices modally, or a warning saying where the file belongs when it holds none.
void showLicences(wxWindow* parent);
/// The same with the notices file looked for in `folder`.
void showLicences(wxWindow* parent, const std::filesystem::path& folder);
/// The notices file in `folder`; no entries when it is missing or unreadable.
format::Notices readNotices(const std::filesystem::path& folder);
/// What is said when the notices file holds none.
wxString missingNoticesText();

} // namespace sonvela::ui
