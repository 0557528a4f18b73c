#pragma once
// The main window's menu bar as data: menus, items, labels with mnemonics and accelerator texts in the
// program's own lower-case form ("ctrl+shift+m"). The window turns it into toolkit menus; the table is
// kept free of the toolkit so it can be checked on its own.

#include <functional>
#include <string>
#include <vector>

namespace sonvela::app {

enum class MenuItemKind { Normal, Check, Radio, Separator, Submenu };

struct MenuItemSpec {
    int id = 0; ///< 0 for separators and submenus
    std::string label;
    std::string accelerator; ///< empty: none
    MenuItemKind kind = MenuItemKind::Normal;
    std::vector<MenuItemSpec> children; ///< the items of a submenu
};

struct MenuSpec {
    std::string title;
    std::vector<MenuItemSpec> items;
};

/// Labels that are computed elsewhere (skip lengths, speed steps); the defaults suit a fresh profile.
struct MenuLabels {
    int skipSeconds = 10; ///< the player's skip length (the Player/Skip preference)
    std::vector<std::string> speedSteps = {"0.5\xC3\x97", "0.75\xC3\x97", "1\xC3\x97", "1.25\xC3\x97",
                                           "1.5\xC3\x97", "1.75\xC3\x97", "2\xC3\x97"};
};

/// The labels of the skip items, without mnemonic: "Back 10 seconds", "Forward 10 seconds".
std::string skipBackText(int seconds);
std::string skipForwardText(int seconds);

/// The accelerator text for this platform: the PC form (the first) on Windows and Linux, the second
/// on a Mac.
std::string platformAccel(const std::string& pc, const std::string& mac);

/// Every menu of the menu bar in order, with every item.
std::vector<MenuSpec> mainMenus(const MenuLabels& labels = {});

/// The menus with only the items whose command `available` accepts (separators and submenus are kept
/// when something stands on both sides, so no separator leads, trails or doubles); menus left empty
/// are dropped.
std::vector<MenuSpec> availableMenus(const std::vector<MenuSpec>& menus,
                                     const std::function<bool(int id)>& available);

} // namespace sonvela::app
