#pragma once
// The hangout dialogs: the peek at a stage, the "New hangout" and "Edit hangout" forms. A test sees
// each form dialog just before it runs modally, to press its buttons from the event loop.

#include <functional>

class wxWindow;

namespace kit {
class FormDialog;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Changes the joined hangout's title and description; nothing unless the member moderates it.
void editHangout(wxWindow* parent, app::AppContext& ctx);

/// Called with each hangout form dialog right before it runs; empty in the program.
using HangoutDialogHook = std::function<void(kit::FormDialog&)>;
HangoutDialogHook& hangoutDialogHook();

/// The peek dialog's result when a speaker was chosen.
inline constexpr int kPeekChoseSpeaker = 6001;
/// Longest title and description the forms take; the toolkit does not limit a multi-line box.
inline constexpr int kTitleLimit = 120;
inline constexpr int kDescriptionLimit = 2000;

} // namespace sonvela::ui
