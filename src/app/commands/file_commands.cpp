#include "app/commands/file_commands.h"

#include "app/commands/window_port.h"
#include "context/command_ids.h"

namespace sonvela::app {

bool FileCommands::handles(int id) const {
    // A new conversation opens on the Messages tab, so a window without it offers none.
    const bool newConversation = m_newConversation && m_window.hasTab(Tab::Messages);
    return (id == cmd::kNewVoxlet && m_compose) || (id == cmd::kNewConversation && newConversation) ||
           id == cmd::kHideWindow || id == cmd::kSignIn || id == cmd::kSignOut || id == cmd::kSettings ||
           id == cmd::kExit;
}

void FileCommands::run(int id) {
    switch (id) {
    case cmd::kNewVoxlet:
        if (m_compose)
            m_compose();
        break;
    case cmd::kNewConversation:
        m_newConversation();
        break;
    case cmd::kHideWindow:
        m_window.hideWindow();
        break;
    case cmd::kSignIn:
        // The item is disabled while signed in, but a hotkey or a stale menu can still send it.
        if (!m_window.isSignedIn())
            m_window.promptSignIn();
        break;
    case cmd::kSignOut:
        if (m_window.isSignedIn())
            m_window.signOut();
        break;
    case cmd::kExit:
        m_window.requestExit();
        break;
    case cmd::kSettings:
        m_window.openSettings(std::nullopt);
        break;
    default:
        break;
    }
}

kit::CommandState FileCommands::state(int id) const {
    if (id == cmd::kSignIn)
        return kit::enabledWhen(!m_window.isSignedIn());
    if (id == cmd::kSignOut)
        return kit::enabledWhen(m_window.isSignedIn());
    return {};
}

} // namespace sonvela::app
