#pragma once
// The Go menu: Back, Bookmarks and the region keys. The other screens it opens (profile, playlists,
// games, bubbles, follow requests, search) add their commands as they arrive.

#include "kit/command_group.h"

#include <functional>

namespace sonvela::app {

class WindowPort;

/// The main window's focus regions, in F6 order; the player bar counts only while it is shown.
enum class Region { Tabs = 0, Page = 1, PlayerBar = 2 };

/// The region F6 (forward) or Shift+F6 moves to from `current`.
Region regionAfter(Region current, bool playerBarShown, bool forward);

class GoCommands final : public kit::CommandGroup {
public:
    /// `openBookmarks` opens the member's bookmarks on the current tab (the bookmarks' own opener).
    GoCommands(WindowPort& window, std::function<void()> openBookmarks)
        : m_window(window), m_openBookmarks(std::move(openBookmarks)) {}

    bool handles(int id) const override;
    void run(int id) override;

private:
    WindowPort& m_window;
    std::function<void()> m_openBookmarks;
};

} // namespace sonvela::app
