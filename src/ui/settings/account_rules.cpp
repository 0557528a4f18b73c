/*
 * Checks the form of an e-mail address and a PIN without asking the service.
 */
#include "ui/settings/account_rules.h"

#include <algorithm>
#include <cctype>

namespace sonvela::ui::accountActions {

bool looksLikeEmail(const std::string& address) {
    if (address.empty() || address.back() == '.')
        return false;
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0)
        return false;
    if (address.find('.', at + 1) == std::string::npos)
        return false;
    // The cast matters because isspace is undefined for negative values, which the bytes of
    // non-ASCII text have where char is signed.
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

bool isDeletionPin(const std::string& pin) {
    return pin.size() == 6 &&
           std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace sonvela::ui::accountActions
