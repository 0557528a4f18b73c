/*
 * Turns the Help menu's command ids into calls on the window port and keeps no state between
 * commands.
 */
#include "app/commands/help_commands.h"

#include "app/commands/window_port.h"
#include "context/command_ids.h"

namespace sonvela::app {

bool HelpCommands::handles(int id) const {
    // The same five ids as in run: one added only here would be claimed and then do nothing.
    return id == cmd::kHelp || id == cmd::kCheckUpdates || id == cmd::kSendReport || id == cmd::kLicences ||
           id == cmd::kAbout;
}

void HelpCommands::run(int id) {
    if (id == cmd::kHelp)
        m_window.openHelp();
    else if (id == cmd::kCheckUpdates)
        m_window.checkForUpdates(); // asked by the member: every outcome is said
    else if (id == cmd::kSendReport)
        m_window.sendReport();
    else if (id == cmd::kLicences)
        m_window.showLicences();
    else if (id == cmd::kAbout)
        m_window.showAbout();
}

} // namespace sonvela::app
