#include "ui/sending/checked_send.h"

#include "a11y/announcer.h"
#include "kit/context_helpers.h"

#include <spdlog/spdlog.h>

namespace sonvela::ui {

void sayChecking(app::AppContext& context, const sdk::Request& request) {
    spdlog::info("send: {} {} unanswered in time; looking whether it went through", request.method,
                 request.path);
    kit::speak(context, kCheckingWhetherSent, a11y::kInterrupt);
}

Error notReceivedError() {
    return Error{0, "not_received", "The service didn't answer in time and didn't get it", {}};
}

Error unknownOutcomeError() {
    return Error{0,
                 "unknown",
                 "The service didn't answer in time, and Sonvela couldn't find out whether it went through",
                 {}};
}

} // namespace sonvela::ui
