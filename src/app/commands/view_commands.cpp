/*
 * Claims the menu ids that the window can serve at the moment and passes them on to it, keeping no
 * state beyond the window reference.
 */
#include "app/commands/view_commands.h"

#include "app/commands/window_port.h"
#include "context/command_ids.h"

namespace sonvela::app {

bool ViewCommands::handles(int id) const {
    // Tab ids follow the order of Tab: kTabFirst + 2 becomes the Tab with value 2.
    if (id >= cmd::kTabFirst && id <= cmd::kTabLast)
        return m_window.hasTab(static_cast<Tab>(id - cmd::kTabFirst));
    return (id == cmd::kRefresh || id == cmd::kReverseOrder) && m_window.anyTab();
}

void ViewCommands::run(int id) {
    if (id >= cmd::kTabFirst && id <= cmd::kTabLast)
        m_window.selectTab(static_cast<Tab>(id - cmd::kTabFirst));
    else if (id == cmd::kRefresh)
        m_window.reloadCurrent();
    else if (id == cmd::kReverseOrder) // reached only when the page has no feed to flip
        m_window.speak("No list of voxlets here");
}

} // namespace sonvela::app
