#pragma once
// The five visibilities a voxlet can have and the body an edit sends. The edit never invents a
// visibility: one the form does not know is sent only when the member chose another.

#include "sdk/models/update_requests.h"

#include <array>
#include <optional>
#include <string>

namespace sonvela::ui {

struct VisibilityOption {
    const char* key;
    const char* label;
    const char* description;
};

/// Public, Logged-in users, Followers, Unlisted, Private, in that order.
extern const std::array<VisibilityOption, 5> visibilityOptions;

/// The row whose key equals `key`, or empty when none does.
std::optional<int> knownVisibility(const std::string& key);
/// The row whose key equals `key`, 0 when none does.
int visibilityIndex(const std::string& key);

/// What the form holds when Save is pressed.
struct EditForm {
    std::string title;            ///< already trimmed
    bool hasVisibility = false;   ///< the form shows the choice (a voxlet outside bubbles)
    int visibilitySelection = -1; ///< the choice's row; -1 when nothing is chosen
    bool isExplicit = false;
    bool isAi = false;
};

/// The PATCH body: title and both marks always; visibility when the choice is shown and a row is
/// chosen (a voxlet of unknown visibility opens with none chosen, so it is kept as it is).
sdk::models::UpdateVoxletRequest editBody(const EditForm& form);

} // namespace sonvela::ui
