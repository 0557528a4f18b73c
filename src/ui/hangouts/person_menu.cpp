/*
 * Turns the member's rights over one person into an ordered menu table, and supplies the
 * percentages, ban lengths and spoken text that go with it. personRights copies the session's
 * answers into a plain struct, so personMenuItems needs no session and its result follows from its
 * two arguments alone. The functions here only return data; none of them changes a volume, a role
 * or the session.
 */
#include "ui/hangouts/person_menu.h"

#include "ui/menus/menu_label.h"

#include <algorithm>
#include <cmath>

namespace sonvela::ui {

PersonRights personRights(const hangout::HangoutSession& session, const hangout::HangoutPerson& person) {
    // Two people meet in this struct: isMe comes from the person the menu is about, while
    // memberIsOwner tells the rank of the member who opened it.
    return {.isMe = person.isMe,
            .canModerate = session.canModerate(person),
            .canBan = session.canBan(person),
            .canManageRoles = session.canManageRoles(),
            .memberIsOwner = session.isOwner()};
}

std::vector<PersonMenuItem> personMenuItems(const hangout::HangoutPerson& person,
                                            const PersonRights& rights) {
    using A = PersonAction;
    std::vector<PersonMenuItem> items{{A::OpenProfile, "Open &profile"}};
    if (rights.isMe)
        return items;
    items.push_back({A::VolumeMenu, "&Volume for " + ampersandsDoubled(person.name)});
    items.push_back({A::Louder, "Lou&der\tCtrl+Right"});
    items.push_back({A::Quieter, "&Quieter\tCtrl+Left"});
    items.push_back({A::Centred, "&Centred, in stereo", person.centred});
    if (rights.canModerate) {
        items.push_back({A::Separator, {}});
        // An owner counts as staged even when onStage is false, so the menu offers to move them to
        // the audience and not to bring them to the stage.
        const bool staged = person.isOwner || person.onStage;
        if (staged) {
            items.push_back({A::MoveToAudience, "Move to &audience"});
        } else {
            // A raised hand matters only for someone in the audience; for a staged person the flag
            // adds no item.
            items.push_back({A::BringToStage, "&Bring to stage"});
            if (person.handRaised)
                items.push_back({A::LowerHand, "&Lower hand"});
        }
        if (rights.canBan) {
            if (person.role == "mod")
                items.push_back({A::RemoveModerator, "Remove &moderator role"});
            else if (person.role != "admin")
                items.push_back({A::MakeModerator, "Promote to &moderator"});
            if (rights.memberIsOwner)
                items.push_back(person.role == "admin" ? PersonMenuItem{A::RemoveAdmin, "Remove adm&in"}
                                                       : PersonMenuItem{A::MakeAdmin, "Make adm&in"});
        }
        items.push_back({A::Remove, "&Remove from hangout"});
        if (rights.canManageRoles)
            items.push_back({A::Ban, "Ba&n from hangout\xE2\x80\xA6"});
    }
    items.push_back({A::Separator, {}});
    items.push_back({A::Report, "Repor&t user\xE2\x80\xA6"});
    return items;
}

int volumePercent(float volume) {
    // Infinities read as 100 too. The clamp below bounds the product to 1000 either way, so the
    // cast to int cannot overflow; 0.125 gives 12.5 and rounds to 13.
    if (!std::isfinite(volume))
        return 100;
    return static_cast<int>(std::lround(static_cast<double>(std::clamp(volume, -10.0f, 10.0f)) * 100.0));
}

int steppedPercent(int current, int step) {
    // From 190, a step of 25 makes 215 and is held at 200.
    return std::clamp(current + step, 0, 200);
}

std::vector<std::pair<int, std::string>> percentChoices(int current) {
    std::vector<std::pair<int, std::string>> out;
    // A current value between the choices, such as 110, leaves all of them unmarked.
    for (const int percent : {0, 25, 50, 75, 100, 125, 150, 200})
        out.emplace_back(percent, std::to_string(percent) + "%" + (percent == current ? ", current" : ""));
    return out;
}

std::string centredText(const std::string& name, bool centred, bool spatial) {
    std::string text = name + (centred ? ", centred, in stereo" : ", back in their place");
    if (centred && !spatial)
        text += ", when spatial audio is on";
    return text;
}

const std::vector<BanChoice>& banChoices() {
    static const std::vector<BanChoice> choices{
        {"10 minutes", 10}, {"1 hour", 60}, {"24 hours", 1440}, {"Forever", std::nullopt}};
    return choices;
}

} // namespace sonvela::ui
