/*
 * Maps a failed code check to one of four fixed sentences by status and code, after logging the
 * service's own words.
 */
#include "auth/dialog/code_refusal.h"

#include <spdlog/spdlog.h>

namespace sonvela::ui {

std::string codeRefusalText(const Error& error) {
    spdlog::warn("auth: the code was not taken ({} {}): {}", error.status, error.code, error.message);
    if (error.status == 0 && error.code == "network")
        return "The code couldn't be checked: you're offline or the server can't be reached. Try again.";
    // Tested before the 4xx range below, which contains 429 and would otherwise tell the member
    // that the code was wrong.
    if (error.status == 429)
        return "That's too many tries for now. Wait a minute, then type the code again.";
    if (error.status >= 400 && error.status < 500)
        return "That code didn't work. It may have expired or been mistyped: check the newest email, or send "
               "a "
               "new link.";
    // A 5xx lands here, and so does a status of 0 whose code isn't "network".
    return "The code couldn't be checked: the sign-in service isn't answering properly. Try again in a "
           "moment.";
}

} // namespace sonvela::ui
