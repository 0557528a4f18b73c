#pragma once
// The Go menu: Back, Bookmarks and the region keys. The other screens it opens (profile, playlists,
// games, bubbles, follow requests, search) add their commands as they arrive.

#include "app/commands/command_group.h"

namespace sonvela::app {

class WindowPort;

/// The main window's focus regions, in F6 order; the player bar counts only while it is shown.
enum class Region { Tabs = 0, Page = 1, PlayerBar = 2 };

/// The region F6 (forward) or Shift+F6 moves to from `current`.
Region regionAfter(Region current, bool playerBarShown, bool forward);

class GoCommands final : public CommandGroup {
public:
    explicit GoCommands(WindowPort& window) : m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;

private:
    WindowPort& m_window;
};

} // namespace sonvela::app
