#pragma once
// Work an earlier run was sending as it ended (a crash, a power cut, an exit while a post was out)
// is kept with what the service held before it went. Once its member is signed in, each piece is
// settled by a look at the service that counts only what is newer: one the service holds goes from
// what is kept, one it doesn't is offered again (a text back in its box), and one no look could
// learn is offered with a warning. Until then no page offers it, so it is never sent twice unasked.

#include "context/app_context.h"
#include "ui/feeds/view_timer.h"

namespace sonvela::ui {

/// Settles every piece of the signed-in member's kept work that may have gone out, and says once
/// what the looks found (text/kept_work_text's settledWorkText). The looks go on while the service
/// can't be reached, for as long as the member stays signed in and the context stands; what they
/// leave is looked at again at the next sign-in. On the UI thread.
void settleKeptWork(app::AppContext& context, TimerFactory timers = {});

} // namespace sonvela::ui
