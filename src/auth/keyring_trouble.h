#pragma once
// How the credential store reads a failed libsecret call. Private to the store (and its tests).

#include "auth/refresh_token_store.h"

#include <glib.h>

namespace sonvela::auth {

/// A cancelled call, a dismissed prompt (a failed save that names no error) or a collection left
/// locked is the member's choice; anything else means no usable Secret Service.
KeyringTrouble keyringTroubleOf(const GError* error);

} // namespace sonvela::auth
