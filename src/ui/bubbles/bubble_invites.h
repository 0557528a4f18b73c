#pragma once
// Inviting people into a bubble: the people picker in a form dialog, with the bubble's members,
// invitees and banned people marked as not choosable, and one invitation per chosen person.

#include "sdk/models/bubble.h"

#include <functional>

class wxWindow;
namespace kit {
class FormDialog;
}
namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

class PeoplePicker;

/// Runs the dialog modally; `done` runs after it closed with at least one invitation sent.
void inviteToBubble(wxWindow* parent, app::AppContext& context, sdk::models::Bubble bubble,
                    std::function<void()> done);

/// A look at the dialog and its picker before it runs modally, for GUI tests; empty in the program.
using InviteDialogHook = std::function<void(kit::FormDialog&, PeoplePicker&)>;
InviteDialogHook& inviteDialogHook();

} // namespace sonvela::ui
