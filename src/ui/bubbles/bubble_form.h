#pragma once
// The bubble form: founding a bubble, or its owner's edit with the archive at its end.

#include "core/cancel_token.h"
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

/// Runs the new-bubble form; `created` gets the new bubble after the dialog closed.
void createBubble(wxWindow* parent, app::AppContext& context,
                  std::function<void(const sdk::models::Bubble&)> created);
/// Runs the edit form; `saved` gets the service's copy after the dialog closed, `archived` runs
/// when an archive chosen from the form succeeded (under the caller's token).
void editBubble(wxWindow* parent, app::AppContext& context, CancelToken token, sdk::models::Bubble bubble,
                std::function<void(const sdk::models::Bubble&)> saved, std::function<void()> archived);

/// A look at the form's dialog before it runs modally, for GUI tests; empty in the program.
using BubbleFormHook = std::function<void(kit::FormDialog&)>;
BubbleFormHook& bubbleFormHook();

} // namespace sonvela::ui
