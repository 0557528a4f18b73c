#include "kit/context_helpers.h"

#include "a11y/accessible_object.h"
#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"

#include <wx/stattext.h>

namespace kit {

bool signedIn(const sonvela::app::AppContext& context) {
    return context.auth->state() == sonvela::auth::AuthState::SignedIn;
}

void speak(sonvela::app::AppContext& context, const std::string& text, int mode) {
    context.announcer->speak(text, mode);
}

} // namespace kit

namespace kit {

void reportStatus(sonvela::app::AppContext& context, wxStaticText* status, const wxString& text, int mode) {
    if (!status || status->GetLabel() == text)
        return;
    status->SetLabel(text);
    if (sonvela::a11y::isShowing(status))
        context.announcer->speak(text.utf8_string(), mode);
}

} // namespace kit
