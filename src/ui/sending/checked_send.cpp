#include "ui/sending/checked_send.h"

namespace sonvela::ui {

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
