#pragma once
// Notices of things that happened while the member was busy elsewhere: spoken while the member works
// in the main window, else a desktop notification unless those are switched off.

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
        /// The keyboard focus is in the main window (not in a dialog or another program).
        std::function<bool()> inFront;
        /// The desktop-notifications preference, read for every notice.
        std::function<bool()> desktopNotifications;
        std::function<void(const std::string&)> speakQueued;
        std::function<void(const std::string&)> showDesktop;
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

/// Shows a desktop notification titled "Sonvela" with the information icon and the automatic time-out.
void showDesktopNotification(wxWindow* parent, const std::string& text);

} // namespace sonvela::app
