#pragma once
// Who can see a voxlet: the one table of the five visibilities, in the order every choice lists
// them. The keys are what the service sends and stores ("privacy.default_visibility" too).

#include <array>
#include <string>
#include <string_view>

namespace sonvela::ui {

/// One visibility: its key, its label in choices and the sentence that explains it.
struct VisibilityChoice {
    std::string_view key;
    std::string_view label;
    std::string_view description;
};

inline constexpr std::array<VisibilityChoice, 5> visibilityChoices{{
    {"public", "Public", "Anyone can see and discover your voxlet"},
    {"authenticated", "Logged-in users", "Only people signed in to Sonvela can see your voxlet"},
    {"followers", "Followers", "Only your followers can see your voxlet"},
    {"unlisted", "Unlisted", "Only people with the link can see your voxlet"},
    {"private", "Private", "Only you can see your voxlet"},
}};

/// The edit form's name for the same table.
inline constexpr const auto& visibilityOptions = visibilityChoices;

/// The row whose key is exactly `key`, or -1 when none is.
int findVisibility(std::string_view key);
/// The row whose key is exactly `key`, 0 (public) when none is.
int visibilityIndex(std::string_view key);
/// The row of a choice's selection; none (below 0) or past the end counts as row 0.
const VisibilityChoice& visibilityAt(int selection);

} // namespace sonvela::ui
