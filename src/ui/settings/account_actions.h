#pragma once
// The two account actions of the account page: changing the e-mail address and deleting the
// account with the PIN the service mails.

#include "core/cancel_token.h"
#include "kit/view_panel.h"

#include <functional>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui::accountActions {

/// Runs the "Change email" dialog modally; after an accepted change, says that links were sent.
void changeEmail(wxWindow* parent, app::AppContext& context);
/// Asks a yes/no question modally; true only for yes. The toolkit's box in the program.
using Ask = std::function<bool(wxWindow* parent, const kit::QuestionOptions& question)>;

/// Asks, then asks the service for a PIN under `token`; the PIN dialog opens when it answers. After
/// the deletion the settings dialog closes, then the session signs out.
void deleteAccount(wxWindow* parent, app::AppContext& context, CancelToken token,
                   const Ask& ask = kit::askYesNo);

} // namespace sonvela::ui::accountActions
