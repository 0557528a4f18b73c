#pragma once
// The two account actions of the account page: changing the e-mail address and deleting the
// account with the PIN the service mails.

#include "core/cancel_token.h"

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui::accountActions {

/// Runs the "Change email" dialog modally; after an accepted change, says that links were sent.
void changeEmail(wxWindow* parent, app::AppContext& context);
/// Asks, then asks the service for a PIN under `token`; the PIN dialog opens when it answers. After
/// the deletion the settings dialog closes, then the session signs out.
void deleteAccount(wxWindow* parent, app::AppContext& context, CancelToken token);

} // namespace sonvela::ui::accountActions
