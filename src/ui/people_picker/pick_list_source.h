#pragma once
// The rows of the people picker: the people found (marked chosen or unavailable) and the people
// chosen, in the order they were chosen.

#include "kit/list_source.h"
#include "sdk/models/profile.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sonvela::ui {

class Avatars;

/// "Night Owl, @nightowl", then ", " and the reason when unavailable, else ", chosen" when chosen.
std::string pickRowLabel(const sdk::models::Profile& profile, const std::set<std::string>* chosenIds,
                         const std::map<std::string, std::string>* unavailable);

class PickListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return items.size(); }
    std::string key(std::size_t row) const override { return items[row].id; }
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    std::vector<sdk::models::Profile> items;
    Avatars* avatars = nullptr;
    const std::set<std::string>* chosenIds = nullptr;                ///< the results source only
    const std::map<std::string, std::string>* unavailable = nullptr; ///< the results source only
};

} // namespace sonvela::ui
