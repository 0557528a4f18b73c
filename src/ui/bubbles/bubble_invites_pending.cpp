#include "ui/bubbles/bubble_invites.h"

#include "a11y/announcer.h"
#include "kit/context_helpers.h"

namespace sonvela::ui {

// The people picker lands separately; until then inviting says so instead of doing nothing.
InviteDialogHook& inviteDialogHook() {
    static InviteDialogHook hook;
    return hook;
}

void inviteToBubble(wxWindow*, app::AppContext& context, sdk::models::Bubble, std::function<void()>) {
    kit::speak(context, "Inviting people isn't in this build yet", a11y::kInterrupt);
}

} // namespace sonvela::ui
