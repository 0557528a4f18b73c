/*
 * Runs the hangout commands over three parts: m_hangout holds the state and does the work,
 * m_screens reaches the hangout's page and asks the questions, and m_window speaks and switches
 * tabs. The run method first serves the commands that need no hangout or do their own checks, then
 * puts the rest behind one shared check. Leaving, ending and switching ask before they act. Focus
 * moves that follow a tab switch are posted, not done at once.
 */
#include "app/commands/hangout_commands.h"

#include "app/commands/hangout_controls.h"
#include "app/commands/window_port.h"
#include "context/command_ids.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sonvela::app {

namespace {

constexpr const char* kNotInHangout = "You're not in a hangout";
constexpr float kHangoutVolumeStep = 0.1f;

// The ids this group claims, in a hangout or not. A new command needs a case here as well as in
// run, or handles turns it down.
bool isHangoutCommand(int id) {
    switch (id) {
    case cmd::kMute:
    case cmd::kRaiseHand:
    case cmd::kWhoIsSpeaking:
    case cmd::kSpatialAudio:
    case cmd::kHangoutVolumeUp:
    case cmd::kHangoutVolumeDown:
    case cmd::kShowMixer:
    case cmd::kSendExtraSources:
    case cmd::kStartGame:
    case cmd::kGameTable:
    case cmd::kNewHangout:
    case cmd::kEditHangout:
    case cmd::kLeaveHangout:
    case cmd::kEndHangout:
    case cmd::kAudioSettings:
        return true;
    default:
        return false;
    }
}

} // namespace

bool HangoutCommands::handles(int id) const {
    return isHangoutCommand(id);
}

bool HangoutCommands::inHangout() const {
    // Zero alone means outside; every other state counts as being in a hangout.
    return m_hangout.state() != 0;
}

// Speaks when it fails, so it suits commands the member has just given. State queries and silent
// guards use inHangout instead.
bool HangoutCommands::needHangout() {
    if (inHangout())
        return true;
    m_window.speak(kNotInHangout);
    return false;
}

void HangoutCommands::run(int id) {
    // The cases of this switch return; ids that need a hangout fall through the default to the
    // check below it.
    switch (id) {
    case cmd::kAudioSettings:
        // The settings dialog on its Hangouts page, in a hangout or not.
        m_window.openSettings(3);
        return;
    case cmd::kSpatialAudio: {
        const bool on = !m_hangout.spatialAudio();
        // applyAudio takes both settings at once, so the present volume is passed along to stay as
        // it is.
        m_hangout.applyAudio(on, m_hangout.volume());
        m_window.speak(on ? "Spatial audio on. Each speaker has their own place around you. Headphones "
                            "recommended."
                          : "Spatial audio off");
        return;
    }
    case cmd::kHangoutVolumeUp:
        changeVolume(kHangoutVolumeStep);
        return;
    case cmd::kHangoutVolumeDown:
        changeVolume(-kHangoutVolumeStep);
        return;
    case cmd::kNewHangout:
        if (inHangout()) {
            m_window.speak("Leave this hangout first to start another");
            return;
        }
        m_window.selectTab(Tab::Hangouts);
        m_screens.startHangoutOnList();
        return;
    case cmd::kEditHangout:
        // Repeats the test that state() makes for the menu item, since an id can arrive by another
        // way than an enabled item.
        if (inHangout() && m_hangout.isModerator())
            m_screens.editHangout();
        return;
    case cmd::kLeaveHangout:
        confirmLeaveHangout();
        return;
    case cmd::kEndHangout:
        confirmEndHangout();
        return;
    default:
        break;
    }
    // One gate for all the cases below, which can then use the hangout without testing for it
    // again.
    if (!needHangout())
        return;
    switch (id) {
    case cmd::kMute:
        m_hangout.setMicMuted(!m_hangout.micMuted());
        break;
    case cmd::kRaiseHand:
        // On the stage the hand is left as it is, and the message tells why nothing changed.
        if (m_hangout.onStage())
            m_window.speak("You're on the stage");
        else
            m_hangout.setHandRaised(!m_hangout.handRaised());
        break;
    case cmd::kWhoIsSpeaking:
        m_window.speak(m_hangout.speakingText());
        break;
    case cmd::kShowMixer:
        toggleMixer();
        break;
    case cmd::kSendExtraSources:
        m_hangout.setSendExtras(!m_hangout.sendExtras());
        break;
    case cmd::kStartGame:
        // Without a hangout page nothing happens, not even the tab switch.
        if (auto* screen = m_screens.hangoutScreen()) {
            m_window.selectTab(Tab::Hangouts);
            screen->startGame();
        }
        break;
    case cmd::kGameTable:
        toggleGameTable();
        break;
    default:
        break;
    }
}

kit::CommandState HangoutCommands::state(int id) const {
    switch (id) {
    case cmd::kSpatialAudio:
        // Shows the real setting outside a hangout too, because run lets it be toggled there.
        return {.enabled = true, .checked = m_hangout.spatialAudio()};
    case cmd::kShowMixer: {
        // Outside a hangout the page is not looked up and the item is simply unticked.
        auto* screen = inHangout() ? m_screens.hangoutScreen() : nullptr;
        return {.enabled = true, .checked = screen && screen->mixerShown()};
    }
    case cmd::kSendExtraSources:
        return {.enabled = true, .checked = m_hangout.sendExtras()};
    case cmd::kEditHangout:
        return kit::enabledWhen(inHangout() && m_hangout.isModerator());
    case cmd::kLeaveHangout:
        return kit::enabledWhen(inHangout());
    case cmd::kEndHangout:
        // The same condition as in confirmEndHangout; change the two together, or the item and the
        // command will disagree.
        return kit::enabledWhen(inHangout() && m_hangout.canManageRoles());
    default:
        return {};
    }
}

void HangoutCommands::changeVolume(float delta) {
    // Stops at the ends: 0.95 + 0.1 becomes 1.0 and is spoken as 100%. A further step up speaks
    // 100% again, so the key always answers.
    const float volume = std::clamp(m_hangout.volume() + delta, 0.0f, 1.0f);
    m_hangout.applyAudio(m_hangout.spatialAudio(), volume);
    // Rounds because a float such as 0.7 is stored slightly low: times 100 it is 69.99..., which
    // truncation would speak as 69%.
    m_window.speak("Hangout volume " + std::to_string(std::lround(static_cast<double>(volume) * 100.0)) +
                   "%");
}

void HangoutCommands::toggleMixer() {
    auto* screen = m_screens.hangoutScreen();
    if (!screen)
        return;
    if (screen->mixerShown()) {
        screen->toggleMixer(false, true);
        return;
    }
    if (!m_screens.hangoutScreenOnTop()) {
        // Another page covers the hangout page: show the mixer underneath, leave the focus alone.
        screen->toggleMixer(true, false);
        m_window.speak("Mixer shown. Go back to the hangout to use it.");
        return;
    }
    m_window.selectTab(Tab::Hangouts);
    // The mixer belongs to the room, so when the game table is showing, the room is brought back
    // first.
    if (screen->tableShown())
        screen->focusRoom();
    // The focus can move into the mixer only once the tab switch has settled.
    m_window.post([screen, alive = screen->alive()] {
        // The page can go before the posted step runs. Its token has then expired, and the raw
        // screen pointer must not be touched.
        if (!alive.expired())
            screen->toggleMixer(true, true);
    });
}

// Three cases: with another page over the hangout the table is shown underneath; with the table
// already in view the room comes back; otherwise the tab is brought forward and the table shown in
// a posted step.
void HangoutCommands::toggleGameTable() {
    auto* screen = m_screens.hangoutScreen();
    if (!screen)
        return;
    if (!m_screens.hangoutScreenOnTop()) {
        m_window.selectTab(Tab::Hangouts);
        screen->showTable();
        // Asked after showTable, so the message is spoken only when there is a table to go back
        // to.
        if (screen->hasTable())
            m_window.speak("Game table shown. Go back to the hangout to use it.");
        return;
    }
    // A table that is shown while another tab is current does not count as in view: the command
    // then brings it forward instead of closing it.
    if (m_window.currentTab() == Tab::Hangouts && screen->tableShown()) {
        screen->focusRoom();
        return;
    }
    m_window.selectTab(Tab::Hangouts);
    m_window.post([screen, alive = screen->alive()] {
        if (!alive.expired())
            screen->showTable();
    });
}

void HangoutCommands::confirmEndHangout() {
    // Returns without a word, while leaving goes through needHangout and says that there is no
    // hangout.
    if (!inHangout() || !m_hangout.canManageRoles())
        return;
    const bool confirmed = m_screens.ask(
        {.title = "End Hangout",
         .message = "Are you sure you want to end the hangout for everyone? This action cannot be undone.",
         .confirm = "End Hangout",
         .cancel = "Keep Hangout",
         .warning = true});
    if (confirmed)
        m_hangout.end();
}

void HangoutCommands::confirmLeaveHangout() {
    if (!needHangout())
        return;
    const bool confirmed = m_screens.ask({.title = "Leave " + m_hangout.title() + "?",
                                          .message = "You can come back while it's live.",
                                          .confirm = "Leave",
                                          .cancel = "Cancel",
                                          .warning = false});
    if (!confirmed)
        return;
    // The question hands the focus back to the control that had it, which goes with the hangout's
    // page: the Hangouts list that replaces the page takes it once the question has gone.
    const bool onHangouts = m_window.currentTab() == Tab::Hangouts;
    // The current tab is noted before this call, so the decision below rests on where the member
    // was when leaving.
    m_hangout.leave();
    if (onHangouts)
        m_window.post([this] {
            // Asked again because the member may have moved to another tab before this step ran;
            // they are not pulled back.
            if (m_window.currentTab() == Tab::Hangouts)
                m_window.selectTab(Tab::Hangouts);
        });
}

// True lets the exit go on, at once when there is no hangout. It only asks and does not call
// leave() itself.
bool HangoutCommands::confirmExit() {
    if (!inHangout())
        return true;
    return m_screens.ask({.title = "Leave " + m_hangout.title() + "?",
                          .message = "Exiting Sonvela leaves the hangout. You can come back while it's live.",
                          .confirm = "Leave and exit",
                          .cancel = "Cancel",
                          .warning = false});
}

void HangoutCommands::confirmSwitchHangout(const std::string& id, const std::string& title) {
    if (inHangout()) {
        // Choosing the hangout one is already in just brings its tab forward, with no question and
        // no second join.
        if (m_hangout.hangoutId() == id) {
            m_window.selectTab(Tab::Hangouts);
            return;
        }
        const bool confirmed = m_screens.ask(
            {.title = "Switch hangouts?",
             .message = "You're in " + m_hangout.title() + ". Joining this hangout will leave it.",
             .confirm = "Switch",
             .cancel = "Cancel",
             .warning = false});
        if (!confirmed)
            return;
    }
    m_hangout.join(id, title);
    // The result of join is not used here, so the state is asked instead; without a hangout the
    // tabs stay as they are. The rebuild comes before the tab switch, so that the tab opens on its
    // new root page.
    if (inHangout()) {
        m_screens.rebuildHangoutsTab();
        m_window.selectTab(Tab::Hangouts);
    }
}

} // namespace sonvela::app
