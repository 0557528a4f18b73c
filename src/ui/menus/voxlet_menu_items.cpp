/*
 * Decides which shared items a voxlet's menu ends with and words the questions and outcomes that
 * go with them. The functions depend on their arguments alone and keep no state, so the menu code
 * can ask again each time it opens a menu.
 */
#include "ui/menus/voxlet_menu_items.h"

#include "text/voxlet_text.h"

namespace sonvela::ui {

bool isOwnVoxlet(const std::string& me, const sdk::models::Voxlet& voxlet) {
    // Without the first test, an empty member id would match a voxlet whose author id is empty as
    // well.
    return !me.empty() && me == voxlet.author.id;
}

std::vector<VoxletMenuItem> voxletMenuItems(bool signedIn, const std::string& me,
                                            const sdk::models::Voxlet& voxlet, bool bubbleModerator) {
    if (!signedIn)
        return {};
    // Ownership is settled first, so a bubble moderator looking at their own voxlet gets Delete
    // and neither RemoveFromBubble nor Report.
    if (isOwnVoxlet(me, voxlet))
        return {VoxletMenuItem::AddToPlaylist, VoxletMenuItem::Pin, VoxletMenuItem::SaveAudio,
                VoxletMenuItem::Edit, VoxletMenuItem::Delete};
    std::vector<VoxletMenuItem> items{VoxletMenuItem::AddToPlaylist};
    // For another's voxlet in a bubble, a moderator gets add, remove, report; without a bubble the
    // middle item drops out.
    if (bubbleModerator && voxlet.bubble)
        items.push_back(VoxletMenuItem::RemoveFromBubble);
    items.push_back(VoxletMenuItem::Report);
    return items;
}

std::string pinOutcomeText(bool isPinned) {
    return isPinned ? "Pinned to your profile" : "Unpinned from your profile";
}

std::string deleteQuestion(const sdk::models::Voxlet& voxlet) {
    return "Delete \"" + format::trim(voxlet.title) + "\"? This can't be undone.";
}

std::string removeQuestion(const sdk::models::Voxlet& voxlet) {
    const std::string bubble = voxlet.bubble ? format::trim(voxlet.bubble->name) : std::string();
    return "Remove \"" + format::trim(voxlet.title) + "\" from " + bubble +
           "? Its author isn't told, and this can't be undone.";
}

} // namespace sonvela::ui
