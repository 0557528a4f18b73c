#pragma once
// The Go menu: Back, Your profile, Bookmarks, Follow requests and the region keys. The other screens
// it opens (playlists, games, bubbles, search) add their commands as they arrive.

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
    /// `openBookmarks` opens the member's bookmarks on the current tab (the bookmarks' own opener);
    /// `openOwnProfile` the member's own profile page; `showFollowRequests` the follow requests
    /// (focusing them when they are the current page). An empty opener leaves its command out.
    GoCommands(WindowPort& window, std::function<void()> openBookmarks,
               std::function<void()> openOwnProfile = {}, std::function<void()> showFollowRequests = {})
        : m_window(window), m_openBookmarks(std::move(openBookmarks)),
          m_openOwnProfile(std::move(openOwnProfile)), m_showFollowRequests(std::move(showFollowRequests)) {}

    /// Offers Search, which `showSearch` opens (or focuses when it is the current page); no sign-in.
    void setSearch(std::function<void()> showSearch) { m_showSearch = std::move(showSearch); }

    bool handles(int id) const override;
    void run(int id) override;

    /// The member's own playlists; empty leaves Playlists out.
    void setOpenPlaylists(std::function<void()> open) { m_openPlaylists = std::move(open); }
    /// The bubbles (or, signed out, the browse page); empty leaves Bubbles out.
    void setOpenBubbles(std::function<void()> open) { m_openBubbles = std::move(open); }

private:
    WindowPort& m_window;
    std::function<void()> m_openBookmarks;
    std::function<void()> m_openOwnProfile;
    std::function<void()> m_showFollowRequests;
    std::function<void()> m_showSearch;
    std::function<void()> m_openPlaylists;
    std::function<void()> m_openBubbles;
};

} // namespace sonvela::app
