#include "app/commands/frame_port.h"

#include "app/commands/about_box.h"
#include "app/commands/licences_dialog.h"
#include "app/commands/send_report_dialog.h"
#include "app/help.h"
#include "app/main_frame.h"
#include "app/shortcuts_page.h"
#include "context/app_context.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/settings/settings_dialog.h"

#include <wx/menu.h>

namespace sonvela::app {

void FramePort::speak(const std::string& text) {
    m_frame.speak(text);
}

bool FramePort::isSignedIn() const {
    return m_frame.isSignedIn();
}

void FramePort::promptSignIn() {
    m_frame.promptSignIn();
}

void FramePort::signOut() {
    m_frame.signOut();
}

void FramePort::requestExit() {
    m_frame.requestExit();
}

void FramePort::hideWindow() {
    m_frame.hideToTray(false);
}

bool FramePort::hasTab(Tab tab) const {
    return m_frame.hasTab(tab);
}

bool FramePort::anyTab() const {
    for (int i = 0; i < kTabCount; ++i)
        if (m_frame.hasTab(static_cast<Tab>(i)))
            return true;
    return false;
}

Tab FramePort::currentTab() const {
    return m_frame.currentTab();
}

void FramePort::selectTab(Tab tab) {
    m_frame.selectTab(tab);
}

void FramePort::reloadCurrent() {
    m_frame.reloadCurrent();
}

bool FramePort::popView() {
    auto* stack = m_frame.currentStack();
    return stack && stack->pop();
}

void FramePort::cycleRegion(bool forward) {
    m_frame.cycleRegion(forward);
}

void FramePort::openHelp() {
    app::openHelp(*m_context.announcer);
}

void FramePort::checkForUpdates() {
    m_frame.checkForUpdates(true);
}

void FramePort::sendReport() {
    ui::sendReport(&m_frame, m_context);
}

void FramePort::showLicences() {
    ui::showLicences(&m_frame);
}

void FramePort::openSettings(std::optional<int> page) {
    auto& seams = ui::settingsSeams();
    if (!seams.help)
        seams.help = [announcer = m_context.announcer] { app::openHelp(*announcer); };
    ui::fillStandardSeams(seams);
    seams.pages[static_cast<std::size_t>(ui::SettingsPage::Shortcuts)] =
        [menus = m_frame.GetMenuBar()](wxWindow* parent, AppContext& context) {
            return makeShortcutsPage(parent, context, menus);
        };
    ui::showSettings(&m_frame, m_context, page);
}

void FramePort::showAbout() {
    ui::showAbout(&m_frame);
}

void FramePort::checkMenuItem(int id) {
    if (auto* bar = m_frame.GetMenuBar())
        if (auto* item = bar->FindItem(id); item && item->IsCheckable() && !item->IsChecked())
            item->Check(true);
}

void FramePort::post(std::function<void()> step) {
    // A step posted just before the window closes is dropped with it.
    m_frame.CallAfter(m_frame.replies().wrap(std::move(step)));
}

HangoutScreen* FramePort::hangoutScreen() {
    // The hangout page joins the Hangouts tab with the hangout screens; until then there is none.
    return nullptr;
}

bool FramePort::hangoutScreenOnTop() const {
    return false;
}

bool FramePort::startHangoutOnList() {
    return false;
}

void FramePort::rebuildHangoutsTab() {
    m_frame.rebuildRoot(Tab::Hangouts);
}

bool FramePort::ask(const HangoutQuestion& question) {
    return kit::askYesNo(&m_frame, {.title = wxString::FromUTF8(question.title),
                                    .message = wxString::FromUTF8(question.message),
                                    .okLabel = wxString::FromUTF8(question.confirm),
                                    .cancelLabel = wxString::FromUTF8(question.cancel),
                                    .warning = question.warning});
}

} // namespace sonvela::app
