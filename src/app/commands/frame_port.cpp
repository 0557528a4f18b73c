/*
 * Carries the command handlers' requests to the main frame, its view stacks and the dialogs. Many
 * methods pass straight through; those that need a certain page look it up at each call and answer
 * null, false or nothing when it is not there. The hangout page is reached through a small
 * adapter, which hangoutScreen keeps for as long as the same page is found.
 */
#include "app/commands/frame_port.h"

#include "a11y/announcer.h"
#include "app/commands/about_box.h"
#include "app/commands/licences_dialog.h"
#include "app/commands/send_report_dialog.h"
#include "app/help.h"
#include "app/main_frame.h"
#include "app/shortcuts_page.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "playback/ui/player_bar.h"
#include "sdk/requests/compose_requests.h"
#include "ui/hangouts/hangout_dialogs.h"
#include "ui/hangouts/hangout_room_view.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/settings/settings_dialog.h"
#include "ui/voxlets/voxlet_view.h"

#include <wx/menu.h>
#include <wx/slider.h>

namespace sonvela::app {

void FramePort::speak(const std::string& text) {
    m_frame.speak(text);
}

void FramePort::sayChange(const std::function<std::string()>& change) {
    kit::changeAndSay(*m_context.announcer, change, a11y::kInterrupt);
}

void FramePort::sayPlayerPosition(const std::string& text) {
    auto* bar = m_frame.playerBar();
    // Without a player bar the text is still passed on, just with no slider as its control.
    if (bar)
        bar->tellPosition();
    kit::sayOwnChange(m_context, bar ? bar->positionSlider() : nullptr, text, a11y::kInterrupt);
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
    // Casts every number below kTabCount to a Tab, so the enumerators must stay contiguous from
    // zero.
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

std::optional<sdk::models::Voxlet> FramePort::pageVoxlet() const {
    auto* stack = m_frame.currentStack();
    // Only the top page counts: a voxlet page covered by another one gives nothing.
    if (const auto* page = stack ? dynamic_cast<const ui::VoxletView*>(stack->top()) : nullptr)
        return page->voxlet();
    return std::nullopt;
}

bool FramePort::popView() {
    auto* stack = m_frame.currentStack();
    // False, from a missing stack or from back() itself, is what makes GoCommands say there is
    // nothing to go back to.
    return stack && stack->back();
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
    // A help seam that is already set is kept. The lambda copies the announcer pointer instead of
    // capturing this, so it does not depend on the port's lifetime.
    if (!seams.help)
        seams.help = [announcer = m_context.announcer] { app::openHelp(*announcer); };
    ui::fillStandardSeams(seams);
    // Replaced at each opening, unlike the help seam, so the page is built from the menu bar the
    // frame has now. It has to be in place before showSettings runs.
    seams.pages[static_cast<std::size_t>(ui::SettingsPage::Shortcuts)] =
        [menus = m_frame.GetMenuBar()](wxWindow* parent, AppContext& context) {
            return makeShortcutsPage(parent, context, menus);
        };
    ui::showSettings(&m_frame, m_context, page);
    // The Audio page may have changed how far Skip goes; the Play menu names the length.
    m_frame.refreshSkipLabels();
}

void FramePort::showAbout() {
    ui::showAbout(&m_frame);
}

void FramePort::checkMenuItem(int id) {
    // Only ever ticks. Missing, uncheckable and already ticked items are left alone; in a radio
    // group the toolkit unticks the others.
    if (auto* bar = m_frame.GetMenuBar())
        if (auto* item = bar->FindItem(id); item && item->IsCheckable() && !item->IsChecked())
            item->Check(true);
}

void FramePort::post(std::function<void()> step) {
    // A step posted just before the window closes is dropped with it.
    m_frame.CallAfter(m_frame.replies().wrap(std::move(step)));
}

namespace {

/// The hangout page as the commands see it.
class ViewScreen final : public HangoutScreen {
public:
    // Keeps a reference, so the adapter is usable only while the view lives; callers that wait
    // hold the token from alive() to find out.
    explicit ViewScreen(ui::HangoutView& view) : m_view(view) {}
    std::weak_ptr<const bool> alive() const override { return m_view.alive(); }
    // A view without a room counts as having no mixer shown, and toggleMixer then does nothing.
    bool mixerShown() const override { return m_view.room() && m_view.room()->mixerShown(); }
    void toggleMixer(bool show, bool focus) override {
        if (auto* room = m_view.room())
            room->toggleMixer(show, focus);
    }
    bool hasTable() const override { return m_view.hasTable(); }
    bool tableShown() const override { return m_view.tableShown(); }
    void showTable() override { m_view.showTable(); }
    void focusRoom() override { m_view.focusRoom(); }
    void startGame() override { m_view.startGame(); }
    const ui::HangoutView& view() const { return m_view; }

private:
    ui::HangoutView& m_view;
};

// Looks at the front page only, so a hangout page is found even with other pages on top of it. A
// missing or empty stack, or another kind of page in front, gives null.
ui::HangoutView* hangoutPage(const kit::ViewStack* stack) {
    if (!stack)
        return nullptr;
    const auto pages = stack->pages();
    return pages.empty() ? nullptr : dynamic_cast<ui::HangoutView*>(pages.front());
}

} // namespace

HangoutScreen* FramePort::hangoutScreen() {
    auto* view = hangoutPage(m_frame.stackOf(Tab::Hangouts));
    if (!view) {
        // Drops the adapter along with the page, so no reference to a vanished view is kept.
        m_screen.reset();
        return nullptr;
    }
    auto* current = dynamic_cast<ViewScreen*>(m_screen.get());
    // Compares addresses: the same view keeps its adapter, and with it the pointers handed out
    // earlier; a different view gets a new one.
    if (!current || &current->view() != view)
        m_screen = std::make_unique<ViewScreen>(*view);
    return m_screen.get();
}

bool FramePort::hangoutScreenOnTop() const {
    const auto* stack = m_frame.stackOf(Tab::Hangouts);
    auto* view = hangoutPage(stack);
    // True only when the hangout page is both the front and the top page of its stack, whichever
    // tab is current.
    return view && stack->top() == view;
}

bool FramePort::startHangoutOnList() {
    const auto* stack = m_frame.stackOf(Tab::Hangouts);
    auto* list = stack ? dynamic_cast<ui::HangoutsView*>(stack->top()) : nullptr;
    // A hangout page, or any other page over the list, ends here with false and starts nothing.
    if (!list)
        return false;
    list->startHangout();
    return true;
}

void FramePort::editHangout() {
    ui::editHangout(&m_frame, m_context);
}

void FramePort::rebuildHangoutsTab() {
    m_frame.rebuildRoot(Tab::Hangouts);
}

bool FramePort::ask(const HangoutQuestion& question) {
    // The question's strings are UTF-8 and are converted explicitly, because a plain wxString
    // conversion would go by the current locale.
    return kit::askYesNo(&m_frame, {.title = wxString::FromUTF8(question.title),
                                    .message = wxString::FromUTF8(question.message),
                                    .okLabel = wxString::FromUTF8(question.confirm),
                                    .cancelLabel = wxString::FromUTF8(question.cancel),
                                    .warning = question.warning});
}

} // namespace sonvela::app
