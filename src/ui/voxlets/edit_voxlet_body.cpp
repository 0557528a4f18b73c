/*
 * Turns the edit form into an update request and maps a visibility key to its row, or to nothing
 * when findVisibility returns a negative number.
 */
#include "ui/voxlets/edit_voxlet_body.h"

namespace sonvela::ui {

std::optional<int> knownVisibility(const std::string& key) {
    const int row = findVisibility(key);
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

sdk::models::UpdateVoxletRequest editBody(const EditForm& form) {
    sdk::models::UpdateVoxletRequest body;
    body.title = form.title;
    body.is_explicit = form.isExplicit;
    body.is_ai = form.isAi;
    const int row = form.visibilitySelection;
    // Row 0 is a real choice; a hidden choice, -1 or a row past the table leaves visibility unset.
    if (form.hasVisibility && row >= 0 && row < static_cast<int>(visibilityOptions.size()))
        body.visibility = std::string(visibilityOptions[static_cast<std::size_t>(row)].key);
    return body;
}

} // namespace sonvela::ui
