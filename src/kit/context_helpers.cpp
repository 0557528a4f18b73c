#include "kit/context_helpers.h"

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"

namespace kit {

bool signedIn(const sonvela::app::AppContext& context) {
    return context.auth->state() == sonvela::auth::AuthState::SignedIn;
}

void speak(sonvela::app::AppContext& context, const std::string& text, int mode) {
    context.announcer->speak(text, mode);
}

} // namespace kit
