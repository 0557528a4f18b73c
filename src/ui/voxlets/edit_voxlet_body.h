#pragma once
// The body an edit sends. The edit never invents a visibility: one the form does not know is sent
// only when the member chose another.

#include "sdk/models/update_requests.h"
#include "ui/compose/visibility_choices.h"

#include <optional>
#include <string>

namespace sonvela::ui {

/// The row whose key equals `key`, or empty when none does.
std::optional<int> knownVisibility(const std::string& key);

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
