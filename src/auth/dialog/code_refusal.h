#pragma once
// What the member hears when the service does not take a typed sign-in code: the program's own
// sentence, never the service's wording (which goes to the log).

#include "core/result.h"

#include <string>

namespace sonvela::ui {

/// The sentence for a code check that failed with `error`, and logs the service's own words.
std::string codeRefusalText(const Error& error);

} // namespace sonvela::ui
