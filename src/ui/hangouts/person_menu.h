#pragma once
// The person menu of a hangout's People list as a table of items, and the volume steps behind it:
// which items the member gets for one person follows from what the member may do to them, so the
// rules are tested without a display. No toolkit types here.

#include "hangout/session/hangout_session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::ui {

/// What the member may do to one person; every field false without a record of the member.
struct PersonRights {
    bool isMe = false;
    bool canModerate = false;
    bool canBan = false;
    bool canManageRoles = false;
    bool memberIsOwner = false; ///< the member's rank is 3
};

/// The session's answers for the person.
PersonRights personRights(const hangout::HangoutSession& session, const hangout::HangoutPerson& person);

enum class PersonAction {
    OpenProfile,
    VolumeMenu,
    Louder,
    Quieter,
    Centred,
    MoveToAudience,
    BringToStage,
    LowerHand,
    RemoveModerator,
    MakeModerator,
    RemoveAdmin,
    MakeAdmin,
    Remove,
    Ban,
    Report,
    Separator
};

struct PersonMenuItem {
    PersonAction action = PersonAction::Separator;
    std::string label; ///< UTF-8, mnemonics marked with "&"
    bool checked = false;
};

/// The items, in menu order, for the person as the member sees them.
std::vector<PersonMenuItem> personMenuItems(const hangout::HangoutPerson& person, const PersonRights& rights);

/// A volume of 0..2 as a whole percentage, halves away from zero; NaN reads as 100.
int volumePercent(float volume);
/// The next percentage after a step of `step` points, kept within 0..200.
int steppedPercent(int current, int step);
/// The eight volume or gain choices (0, 25, 50, 75, 100, 125, 150, 200) with their labels; the one
/// equal to `current` says ", current".
std::vector<std::pair<int, std::string>> percentChoices(int current);
/// What the member hears after centring or un-centring a person.
std::string centredText(const std::string& name, bool centred, bool spatial);

/// The ban choices: label and minutes (none: for ever).
struct BanChoice {
    std::string label;
    std::optional<std::int64_t> minutes;
};
const std::vector<BanChoice>& banChoices();

} // namespace sonvela::ui
