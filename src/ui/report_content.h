#pragma once
// The one way every screen reports a voxlet, comment, person, message or bubble: the service's
// reasons for that kind of thing in a modal "Report" dialog, then one POST.

#include "core/cancel_token.h"

#include <string>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui {

/// Loads the reasons under `token` and opens the dialog over `parent` when they arrive; a guest only
/// hears "Sign in to report". `label` names the thing in the question ("this comment").
void reportContent(wxWindow* parent, app::AppContext& context, CancelToken token,
                   const std::string& targetType, const std::string& targetId, const std::string& label);

} // namespace sonvela::ui
