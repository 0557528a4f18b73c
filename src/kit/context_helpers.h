#pragma once
// What nearly every screen asks of the context: is the member signed in, and say this.

#include <string>

namespace sonvela::app {
struct AppContext;
}

namespace kit {

/// The member counts as signed in only in the signed-in state.
bool signedIn(const sonvela::app::AppContext& context);
/// Speaks through the context's announcer; `mode` is an a11y speech mode (queue or interrupt).
void speak(sonvela::app::AppContext& context, const std::string& text, int mode);

} // namespace kit
