/*
 * Decides which Go commands are offered and runs them on the window or through the openers. The
 * optional openers are tested in handles and not again in run, so run is meant for ids that
 * handles accepted.
 */
#include "app/commands/go_commands.h"

#include "app/commands/window_port.h"
#include "context/command_ids.h"

namespace sonvela::app {

// Steps round a ring of n regions. Adding n - 1 steps back without going negative: from Tabs with
// the bar shown, (0 + 2) % 3 = 2 is the player bar; with it hidden, (0 + 1) % 2 = 1 is the page.
Region regionAfter(Region current, bool playerBarShown, bool forward) {
    const int n = playerBarShown ? 3 : 2;
    int index = static_cast<int>(current);
    // PlayerBar is 2 and n is then 2, so the step is taken from the page: forward gives (1 + 1) %
    // 2 = 0, the tabs.
    if (index >= n) // the bar hid while it had the focus
        index = static_cast<int>(Region::Page);
    return static_cast<Region>(forward ? (index + 1) % n : (index + n - 1) % n);
}

bool GoCommands::handles(int id) const {
    const bool offered = id == cmd::kBack || id == cmd::kNextRegion || id == cmd::kPreviousRegion ||
                         id == cmd::kBookmarks || (id == cmd::kProfile && m_openOwnProfile) ||
                         (id == cmd::kFollowRequests && m_showFollowRequests) ||
                         (id == cmd::kSearch && m_showSearch) || (id == cmd::kPlaylists && m_openPlaylists) ||
                         (id == cmd::kBubbles && m_openBubbles);
    return offered && m_window.anyTab();
}

void GoCommands::run(int id) {
    switch (id) {
    case cmd::kBack:
        // The call itself goes back; its result only decides whether to speak.
        if (!m_window.popView())
            m_window.speak("Nothing to go back to");
        break;
    case cmd::kBookmarks:
        // Sign-in is tested here and not in handles, so the command stays offered and answers with
        // the way to sign in.
        if (m_window.isSignedIn())
            m_openBookmarks(); // always a new page, even over another bookmarks page
        else
            m_window.speak("Sign in to see your bookmarks. Use File, Sign in.");
        break;
    case cmd::kProfile:
        if (m_window.isSignedIn())
            m_openOwnProfile();
        else
            m_window.speak("Sign in to see your profile. Use File, Sign in.");
        break;
    case cmd::kFollowRequests:
        if (m_window.isSignedIn())
            m_showFollowRequests();
        else
            m_window.speak("Sign in to see your follow requests. Use File, Sign in.");
        break;
    case cmd::kSearch:
        m_showSearch();
        break;
    case cmd::kPlaylists:
        if (m_window.isSignedIn())
            m_openPlaylists();
        else
            m_window.speak("Sign in to see your playlists. Use File, Sign in.");
        break;
    case cmd::kBubbles:
        m_openBubbles(); // browsing needs no sign-in
        break;
    case cmd::kNextRegion:
        m_window.cycleRegion(true);
        break;
    case cmd::kPreviousRegion:
        m_window.cycleRegion(false);
        break;
    default:
        break;
    }
}

} // namespace sonvela::app
