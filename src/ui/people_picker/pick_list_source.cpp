/*
 * Builds the row text and avatar index for the people picker's lists. One label function serves
 * both lists: the source's pointers decide which marks a row can carry, so the same class shows
 * search results with marks and chosen people without them.
 */
#include "ui/people_picker/pick_list_source.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "text/people_text.h"

namespace sonvela::ui {

std::string pickRowLabel(const sdk::models::Profile& profile, const std::set<std::string>* chosenIds,
                         const std::map<std::string, std::string>* unavailable) {
    std::string label = format::nameWithHandle(profile.full_name, profile.username);
    // Someone who cannot be chosen says why, even when chosen before being marked.
    if (unavailable) {
        if (const auto it = unavailable->find(profile.id); it != unavailable->end())
            return label + ", " + it->second;
    }
    if (chosenIds && chosenIds->contains(profile.id))
        label += ", chosen";
    return label;
}

wxString PickListSource::text(std::size_t row) const {
    // `items` is indexed unchecked, so `row` must be below `count()`. A source with both pointers
    // null gives just the name and handle.
    return kit::fromUtf8(pickRowLabel(items[row], chosenIds, unavailable));
}

wxString PickListSource::cellText(std::size_t row, std::size_t column) const {
    return column == 0 ? text(row) : wxString();
}

kit::ListImages* PickListSource::images() const {
    return avatars;
}

int PickListSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfUser(items[row]));
}

} // namespace sonvela::ui
