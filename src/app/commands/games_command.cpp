/*
 * Offers the games page while the window has a tab, signed in or not; signed out, choosing it says
 * how to sign in.
 */
#include "app/commands/games_command.h"

#include "app/commands/window_port.h"
#include "context/command_ids.h"

namespace sonvela::app {

bool GamesCommand::handles(int id) const {
    return id == cmd::kGames && m_showGames && m_window.anyTab();
}

void GamesCommand::run(int id) {
    if (id != cmd::kGames)
        return;
    if (m_window.isSignedIn())
        m_showGames();
    else
        m_window.speak("Sign in to play games. Use File, Sign in.");
}

} // namespace sonvela::app
