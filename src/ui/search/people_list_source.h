#pragma once
// The people a search found: one row a person, read as "Name, @username".

#include "kit/list_source.h"
#include "sdk/models/profile.h"

#include <vector>

namespace sonvela::ui {

class Avatars;

class PeopleListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return items.size(); }
    /// The profile id, so the selection stays on the same person across refreshes.
    std::string key(std::size_t row) const override { return items[row].id; }
    wxString text(std::size_t row) const override;
    /// Column 0 the trimmed full name, column 1 "@" and the username.
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::Profile> items;
    Avatars* avatars = nullptr;
};

/// "Name" 200 and "Username" 200, for a people list with a header.
std::vector<kit::ListColumn> peopleListColumns();

/// Appends the people of a page not listed yet, in page order; a later page may repeat someone when
/// the results shift between requests. Returns how many were added.
std::size_t appendNewPeople(std::vector<sdk::models::Profile>& items,
                            const std::vector<sdk::models::Profile>& page);

} // namespace sonvela::ui
