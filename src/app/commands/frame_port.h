/*
 * Joins WindowPort and HangoutWindow in one object over the main frame, so the command groups can
 * work against the two interfaces without knowing the frame's type. It refers to the frame and the
 * context, and owns just the adapter over the hangout page.
 */
#pragma once
// The main window as the command handlers see it.

#include "app/commands/hangout_controls.h"
#include "app/commands/window_port.h"

#include <memory>

namespace sonvela::app {

// Forward declarations are enough while only references are held here.
struct AppContext;
class MainFrame;

class FramePort final : public WindowPort, public HangoutWindow {
public:
    // Both arguments must outlive the port.
    FramePort(MainFrame& frame, AppContext& context) : m_frame(frame), m_context(context) {}

    void speak(const std::string& text) override;
    void sayChange(const std::function<std::string()>& change) override;
    void sayPlayerPosition(const std::string& text) override;
    bool isSignedIn() const override;
    void promptSignIn() override;
    void signOut() override;
    void requestExit() override;
    void hideWindow() override;
    bool hasTab(Tab tab) const override;
    bool anyTab() const override;
    Tab currentTab() const override;
    void selectTab(Tab tab) override;
    void reloadCurrent() override;
    bool popView() override;
    void cycleRegion(bool forward) override;
    void openHelp() override;
    void checkForUpdates() override;
    void sendReport() override;
    void showLicences() override;
    void openSettings(std::optional<int> page) override;
    void showAbout() override;
    void checkMenuItem(int id) override;
    void post(std::function<void()> step) override;
    std::optional<sdk::models::Voxlet> pageVoxlet() const override;

    // The port owns the result, and a later call can destroy it; a step that runs later must check
    // the screen's alive() token first.
    HangoutScreen* hangoutScreen() override;
    bool hangoutScreenOnTop() const override;
    bool startHangoutOnList() override;
    void rebuildHangoutsTab() override;
    void editHangout() override;
    bool ask(const HangoutQuestion& question) override;

private:
    MainFrame& m_frame;
    AppContext& m_context;
    // Null until a hangout page is first found, and again once a lookup finds none.
    std::unique_ptr<HangoutScreen> m_screen; ///< over the hangout page last asked for
};

} // namespace sonvela::app
