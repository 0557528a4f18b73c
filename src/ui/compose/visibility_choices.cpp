/*
 * Finds rows of the visibility table by key or by selection; findVisibility() alone reports a
 * miss, while the other two fall back to row 0.
 */
#include "ui/compose/visibility_choices.h"

namespace sonvela::ui {

int findVisibility(std::string_view key) {
    for (std::size_t i = 0; i < visibilityChoices.size(); ++i)
        if (visibilityChoices[i].key == key)
            return int(i);
    return -1;
}

int visibilityIndex(std::string_view key) {
    const int row = findVisibility(key);
    return row < 0 ? 0 : row;
}

const VisibilityChoice& visibilityAt(int selection) {
    // Values below 0 must be ruled out before the cast to an unsigned index.
    if (selection < 0 || std::size_t(selection) >= visibilityChoices.size())
        return visibilityChoices[0];
    return visibilityChoices[std::size_t(selection)];
}

} // namespace sonvela::ui
