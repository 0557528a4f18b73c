#include "ui/voxlets/edit_voxlet_body.h"

namespace sonvela::ui {

const std::array<VisibilityOption, 5> visibilityOptions{{
    {"public", "Public", "Anyone can see and discover your voxlet"},
    {"authenticated", "Logged-in users", "Only people signed in to Sonvela can see your voxlet"},
    {"followers", "Followers", "Only your followers can see your voxlet"},
    {"unlisted", "Unlisted", "Only people with the link can see your voxlet"},
    {"private", "Private", "Only you can see your voxlet"},
}};

std::optional<int> knownVisibility(const std::string& key) {
    for (std::size_t i = 0; i < visibilityOptions.size(); ++i)
        if (key == visibilityOptions[i].key)
            return static_cast<int>(i);
    return std::nullopt;
}

int visibilityIndex(const std::string& key) {
    return knownVisibility(key).value_or(0);
}

sdk::models::UpdateVoxletRequest editBody(const EditForm& form) {
    sdk::models::UpdateVoxletRequest body;
    body.title = form.title;
    body.is_explicit = form.isExplicit;
    body.is_ai = form.isAi;
    const int row = form.visibilitySelection;
    if (form.hasVisibility && row >= 0 && row < static_cast<int>(visibilityOptions.size()))
        body.visibility = visibilityOptions[static_cast<std::size_t>(row)].key;
    return body;
}

} // namespace sonvela::ui
