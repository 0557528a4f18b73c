#pragma once
// The checks the account actions make before anything is sent.

#include <string>

namespace sonvela::ui::accountActions {

/// Not empty, an "@" that is not first, a "." after it, no final "." and no white space.
bool looksLikeEmail(const std::string& address);
/// Exactly six decimal digits.
bool isDeletionPin(const std::string& pin);

} // namespace sonvela::ui::accountActions
