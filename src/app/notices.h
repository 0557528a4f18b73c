#pragma once
// Notices of things that happened while the member was busy elsewhere: spoken while the member works
// in a window of the program (the main window or one of its dialogs), else a desktop notification
// unless those are switched off. One the desktop cannot show (no notification server) is spoken.

#include <functional>
#include <string>

class wxWindow;

namespace sonvela::app {

/// How one notice is given.
enum class NoticeRoute { Speak, Desktop, Drop };

/// Spoken in front; otherwise a desktop notification when they are on; otherwise dropped.
NoticeRoute noticeRoute(bool inFront, bool desktopNotifications);

/// Gives notices by the rule above; UI thread only.
class Notices {
public:
    /// Where notices go; every output may stay empty.
    struct Outputs {
        /// The member works in a window of the program (kit::programInFront), not in another program.
        std::function<bool()> inFront;
        /// The desktop-notifications preference, read for every notice.
        std::function<bool()> desktopNotifications;
        std::function<void(const std::string&)> speakQueued;
        /// False when the notice could not be shown (the desktop has no notification server).
        std::function<bool(const std::string&)> showDesktop;
    };

    explicit Notices(Outputs outputs) : m_outputs(std::move(outputs)) {}

    /// Gives the notice in the way the rule picks.
    void notify(const std::string& text);
    /// A desktop notification only, when the preference is on (the caller already knows the window is
    /// not in front).
    void desktopNotice(const std::string& text);

private:
    Outputs m_outputs;
};

/// Whether the keyboard focus is in `frame` itself or in a window inside it; a focused window of
/// another top-level window (a dialog, the compose window) does not count.
bool focusInFront(const wxWindow* frame);

/// Shows a desktop notification titled "Sonvela" with the information icon and the automatic time-out;
/// false when the desktop did not take it.
bool showDesktopNotification(wxWindow* parent, const std::string& text);

} // namespace sonvela::app
