/*
 * Builds the menu bar as plain data and then cuts it down to the commands that can run. mainMenus
 * lists every item, with the skip lengths and speed steps taken from its labels argument, and
 * availableMenus returns a filtered copy, asking a caller's predicate about each command id.
 * Nothing here keeps state between calls, so a changed label or command means building the lists
 * again. Order matters throughout: menus and items keep the order in which they are written, and
 * the tab and speed ids are counted up from a first id.
 */
#include "app/menu_model.h"

#include "context/command_ids.h"

namespace sonvela::app {

namespace {

// The children stay empty, so a submenu cannot be made with this helper; the Speed entry is
// written out in full for that reason.
MenuItemSpec item(int id, std::string label, std::string accelerator = {},
                  MenuItemKind kind = MenuItemKind::Normal) {
    return {id, std::move(label), std::move(accelerator), kind, {}};
}

MenuItemSpec separator() {
    return {0, {}, {}, MenuItemKind::Separator, {}};
}

// The position is the offset from kTabFirst, so the order here must match the order of the tab
// command ids, and the View menu's loop must run exactly as far as this list.
const char* const kTabLabels[] = {"&Home", "&Messages", "H&angouts", "&Notifications"};

} // namespace

std::string skipBackText(int seconds) {
    return "Back " + std::to_string(seconds) + " seconds";
}

std::string skipForwardText(int seconds) {
    return "Forward " + std::to_string(seconds) + " seconds";
}

// The choice is made when the program is compiled. For Refresh, "f5" and "ctrl+r" give "ctrl+r"
// where __APPLE__ is defined and "f5" elsewhere.
std::string platformAccel(const std::string& pc, [[maybe_unused]] const std::string& mac) {
#ifdef __APPLE__
    return mac;
#else
    return pc;
#endif
}

// Availability plays no part here. Check and radio items carry only their kind, since the model
// has no field for whether they are ticked. The escaped bytes in the labels are UTF-8, so the
// labels must be converted as UTF-8.
std::vector<MenuSpec> mainMenus(const MenuLabels& labels) {
    using namespace cmd;
    std::vector<MenuSpec> menus;

    menus.push_back({"&File",
                     {item(kNewVoxlet, "&New voxlet\xE2\x80\xA6", "ctrl+n"),
                      item(kNewConversation, "New &conversation\xE2\x80\xA6", "ctrl+shift+n"), separator(),
                      item(kSettings, "&Settings\xE2\x80\xA6", "ctrl+comma"),
                      item(kHideWindow, "&Hide window"), separator(), item(kSignIn, "Sign &in\xE2\x80\xA6"),
                      item(kSignOut, "Sign &out"), separator(), item(kExit, "E&xit", "ctrl+q")}});

    MenuSpec view{"&View", {}};
    for (int i = 0; i < 4; ++i)
        view.items.push_back(item(kTabFirst + i, kTabLabels[i], "ctrl+" + std::to_string(i + 1)));
    view.items.push_back(separator());
    view.items.push_back(item(kRefresh, "&Refresh", platformAccel("f5", "ctrl+r")));
    view.items.push_back(item(kReverseOrder, "Re&verse order", "ctrl+shift+o"));
    menus.push_back(std::move(view));

    menus.push_back(
        {"&Go",
         {item(kBack, "&Back", platformAccel("alt+left", "ctrl+[")), separator(),
          item(kProfile, "Your &profile", "ctrl+u"), item(kBookmarks, "B&ookmarks", "ctrl+b"),
          item(kPlaylists, "P&laylists", "ctrl+l"), item(kGames, "&Games", "ctrl+g"),
          item(kBubbles, "B&ubbles", "ctrl+shift+b"), item(kFollowRequests, "&Follow requests"),
          item(kSearch, "&Search\xE2\x80\xA6", "ctrl+f"), separator(),
          item(kNextRegion, "&Next region", "f6"), item(kPreviousRegion, "P&revious region", "shift+f6")}});

    MenuItemSpec speed{0, "Sp&eed", {}, MenuItemKind::Submenu, {}};
    // At most seven steps are taken, so no id beyond kSpeedFirst + 6 is handed out. With the
    // default labels the third step, j = 2, gets kSpeedFirst + 2. An empty list leaves a submenu
    // without children, which availableMenus drops.
    for (std::size_t j = 0; j < labels.speedSteps.size() && j < 7; ++j)
        speed.children.push_back(
            item(kSpeedFirst + static_cast<int>(j), labels.speedSteps[j], {}, MenuItemKind::Radio));
    menus.push_back(
        {"&Player",
         {item(kPlayPause, "&Play or pause", "ctrl+p"), item(kStop, "S&top", "ctrl+period"),
          item(kSkipBack, skipBackText(labels.skipSeconds), "alt+shift+left"),
          item(kSkipForward, skipForwardText(labels.skipSeconds), "alt+shift+right"),
          item(kPreviousInQueue, "P&revious in queue", "alt+shift+pageup"),
          item(kNextInQueue, "&Next in queue", "alt+shift+pagedown"),
          item(kVolumeUp, "Volume &up", "alt+shift+up"), item(kVolumeDown, "Volume &down", "alt+shift+down"),
          item(kWhatsPlaying, "&What's playing", "ctrl+shift+w"), separator(),
          item(kFaster, "&Faster", "alt+period"), item(kSlower, "&Slower", "alt+comma"), std::move(speed)}});

    menus.push_back(
        {"H&angout",
         {item(kMute, "&Mute or unmute microphone", "ctrl+shift+m"),
          item(kRaiseHand, "Raise or lower &hand", "ctrl+shift+h"),
          item(kWhoIsSpeaking, "&Who's speaking", "ctrl+shift+s"), separator(),
          item(kSpatialAudio, "&Spatial audio", {}, MenuItemKind::Check),
          item(kHangoutVolumeUp, "Hangout volume &up", "ctrl+shift+up"),
          item(kHangoutVolumeDown, "Hangout volume &down", "ctrl+shift+down"),
          item(kShowMixer, "Show mi&xer", "ctrl+shift+x", MenuItemKind::Check),
          item(kSendExtraSources, "Send ex&tra sources", "ctrl+shift+e", MenuItemKind::Check),
          item(kStartGame, "Start a &game\xE2\x80\xA6"), item(kGameTable, "Game ta&ble", "ctrl+shift+g"),
          item(kAudioSettings, "&Audio settings\xE2\x80\xA6"), separator(),
          item(kNewHangout, "&New hangout\xE2\x80\xA6"), item(kEditHangout, "Ed&it hangout\xE2\x80\xA6"),
          item(kLeaveHangout, "&Leave hangout", "ctrl+shift+l"),
          item(kEndHangout, "&End hangout\xE2\x80\xA6")}});

    menus.push_back({"&Help",
                     {item(kHelp, "Sonvela &help", platformAccel("f1", "ctrl+?")),
                      item(kSendReport, "Send a &report\xE2\x80\xA6"),
                      item(kCheckUpdates, "Check for &updates\xE2\x80\xA6"),
                      item(kLicences, "&Licences\xE2\x80\xA6"), item(kAbout, "&About Sonvela")}});
    return menus;
}

namespace {

// Copies the accepted items and holds each separator back until a later item is kept. For A,
// separator, B, separator, C with B refused, the first separator waits, B is skipped, the second
// only sets the same flag again, and the result is A, separator, C.
std::vector<MenuItemSpec> filterItems(const std::vector<MenuItemSpec>& items,
                                      const std::function<bool(int)>& available) {
    std::vector<MenuItemSpec> out;
    bool pendingSeparator = false;
    for (const auto& entry : items) {
        if (entry.kind == MenuItemKind::Separator) {
            // With nothing kept so far the separator is forgotten, so none can lead the list.
            pendingSeparator = !out.empty();
            continue;
        }
        MenuItemSpec kept = entry;
        if (entry.kind == MenuItemKind::Submenu) {
            // A submenu has id 0 and is never put to the predicate; it stands or falls with its
            // children. When it is dropped, a waiting separator stays waiting for the next kept
            // item.
            kept.children = filterItems(entry.children, available);
            if (kept.children.empty())
                continue;
        } else if (!available(entry.id)) {
            continue;
        }
        // Written only now that an item follows. A separator still waiting when the loop ends is
        // never added, so none trails.
        if (pendingSeparator)
            out.push_back(separator());
        pendingSeparator = false;
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace

std::vector<MenuSpec> availableMenus(const std::vector<MenuSpec>& menus,
                                     const std::function<bool(int)>& available) {
    std::vector<MenuSpec> out;
    for (const auto& menu : menus) {
        MenuSpec kept{menu.title, filterItems(menu.items, available)};
        // Tested after filtering: if every Hangout command is refused, its separators vanish too,
        // the item list is empty and the whole menu is left out.
        if (!kept.items.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

} // namespace sonvela::app
