/*
 * Turns found profiles into list rows, naming each person in one text or in two columns, and
 * merges result pages so that nobody is added twice.
 */
#include "ui/search/people_list_source.h"

#include "kit/pictures/avatar_ref.h"
#include "kit/pictures/avatars.h"
#include "kit/text_helpers.h"
#include "text/people_text.h"
#include "text/voxlet_text.h"

#include <algorithm>
#include <set>

namespace sonvela::ui {

wxString PeopleListSource::text(std::size_t row) const {
    return kit::fromUtf8(format::nameWithHandle(items[row].full_name, items[row].username));
}

wxString PeopleListSource::cellText(std::size_t row, std::size_t column) const {
    const auto& p = items[row];
    switch (column) {
    case 0:
        // The full name is optional; a profile without one gets an empty cell, while the username
        // column is still filled.
        return kit::fromUtf8(p.full_name ? format::trim(*p.full_name) : std::string());
    case 1:
        return kit::fromUtf8("@" + p.username);
    default:
        return {};
    }
}

kit::ListImages* PeopleListSource::images() const {
    return avatars;
}

int PeopleListSource::imageIndex(std::size_t row) const {
    return imageFor(avatars, avatarRefOfUser(items[row]));
}

std::vector<kit::ListColumn> peopleListColumns() {
    return {{"Name", 200}, {"Username", 200}};
}

std::size_t appendNewPeople(std::vector<sdk::models::Profile>& items,
                            const std::vector<sdk::models::Profile>& page) {
    // Seeded with the ids already shown, so each check costs a set lookup rather than a scan of
    // all rows.
    std::set<std::string> listed;
    for (const auto& p : items)
        listed.insert(p.id);
    std::size_t added = 0;
    // The insert succeeds only for an unseen id, which also drops repeats inside the page: with a
    // and b listed, the page b, c, c adds one c and returns 1.
    for (const auto& p : page)
        if (listed.insert(p.id).second) {
            items.push_back(p);
            ++added;
        }
    return added;
}

} // namespace sonvela::ui
