#pragma once
// What the command handlers ask of the main window. The window implements it over its tabs, stacks
// and dialogs; tests use a recording fake.

#include "app/tab_roots.h"
#include "sdk/models/voxlet.h"

#include <functional>
#include <optional>
#include <string>

namespace sonvela::app {

class WindowPort {
public:
    virtual ~WindowPort() = default;

    /// Speaks, interrupting what is being said.
    virtual void speak(const std::string& text) = 0;
    /// Runs `change` and says the text it returns, interrupting, unless a running screen reader reads
    /// it from the focused control, whose name the change turned (a Play button that now says Pause).
    virtual void sayChange(const std::function<std::string()>& change) = 0;
    /// Says where a skip left the voxlet ("1:05 of 2:00"), unless the player's position slider has
    /// the focus and a running screen reader reads the new time from it.
    virtual void sayPlayerPosition(const std::string& text) = 0;
    virtual bool isSignedIn() const = 0;
    virtual void promptSignIn() = 0;
    virtual void signOut() = 0;
    virtual void requestExit() = 0;
    /// Hides to the notification area as a command, not as a close.
    virtual void hideWindow() = 0;

    virtual bool hasTab(Tab tab) const = 0;
    /// Whether any tab is in the window.
    virtual bool anyTab() const = 0;
    virtual Tab currentTab() const = 0;
    virtual void selectTab(Tab tab) = 0;
    virtual void reloadCurrent() = 0;
    /// Pops the current stack; false when it holds fewer than two pages.
    virtual bool popView() = 0;
    virtual void cycleRegion(bool forward) = 0;

    /// Opens the user guide in the browser, or says why it cannot.
    virtual void openHelp() = 0;
    /// Checks for a new version because the member asked.
    virtual void checkForUpdates() = 0;
    /// Runs the "Send a report" dialog.
    virtual void sendReport() = 0;
    /// Runs the "Licences" dialog.
    virtual void showLicences() = 0;
    /// Runs the settings dialog on `page`, or on the page shown when it last closed.
    virtual void openSettings(std::optional<int> page) = 0;
    /// Shows the about box.
    virtual void showAbout() = 0;

    /// Checks a radio or check item of the menu bar.
    virtual void checkMenuItem(int id) = 0;
    /// Runs the step after the current event has been handled.
    virtual void post(std::function<void()> step) = 0;
    /// The voxlet whose own page is in front, if it is one: what "play" means with nothing loaded.
    virtual std::optional<sdk::models::Voxlet> pageVoxlet() const = 0;
};

} // namespace sonvela::app
