#pragma once
// Following, unfollowing and withdrawing a follow request: the one place these requests are sent.
// The outcome is spoken while the caller's token lives; the new status always reaches every screen
// through AppContext::followChanged, also when the asking page closed before the answer.

#include "core/cancel_token.h"
#include "ui/feeds/view_timer.h"

#include <string>

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui::followActions {

/// Status "none" follows (POST); any other text, "" included, unfollows or withdraws (DELETE).
/// `timers` time the wait before the change is said to be still sending; empty: the toolkit's.
void toggle(app::AppContext& context, CancelToken token, const std::string& profileId,
            const std::string& followStatus, const TimerFactory& timers = {});

} // namespace sonvela::ui::followActions
