#pragma once
// The program's icon in the sizes the window manager and the notification area ask for.

#include <wx/iconbndl.h>

namespace sonvela::app {

/// Drawn once and kept: a round badge with the letter S.
const wxIconBundle& appIcons();

} // namespace sonvela::app
