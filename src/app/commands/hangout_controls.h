#pragma once
// What the Hangout menu needs of the live hangout and of its page in the Hangouts tab. The hangout
// session and the hangout screens implement these when they join the program; until then the
// Hangout menu is not shown.

#include <memory>
#include <string>

namespace sonvela::app {

/// The joined hangout as the commands see it. UI thread only; the session speaks its own outcomes.
class HangoutControls {
public:
    virtual ~HangoutControls() = default;

    /// Idle 0, Joining 1, Connected 2, Reconnecting 3; any value but 0 is "in a hangout".
    virtual int state() const = 0;
    virtual std::string hangoutId() const = 0;
    virtual std::string title() const = 0;

    virtual bool micMuted() const = 0;
    virtual void setMicMuted(bool muted) = 0;
    virtual bool handRaised() const = 0;
    virtual void setHandRaised(bool raised) = 0;
    /// On the stage (the owner and admins are too).
    virtual bool onStage() const = 0;
    virtual std::string speakingText() const = 0;

    virtual bool spatialAudio() const = 0;
    /// The hangout volume, 0 to 1.
    virtual float volume() const = 0;
    /// Stores the two audio choices with the others unchanged, applies them and saves them under
    /// the hangout keys; works in and out of a hangout.
    virtual void applyAudio(bool spatial, float volume) = 0;

    virtual bool sendExtras() const = 0;
    virtual void setSendExtras(bool on) = 0;

    /// Role rank above 0.
    virtual bool isModerator() const = 0;
    /// Role rank above 1: admin or owner.
    virtual bool canManageRoles() const = 0;

    virtual void end() = 0;
    virtual void leave() = 0;
    /// Leaves any current hangout and starts joining (Joining at once; Idle when refused).
    virtual void join(const std::string& id, const std::string& title) = 0;
    /// The periodic step of the main window's 250 ms timer.
    virtual void tick() = 0;
};

/// The joined hangout's page (the root of the Hangouts tab), with its room and table pages.
class HangoutScreen {
public:
    virtual ~HangoutScreen() = default;

    /// Expires when the page is destroyed, so a step posted for it is skipped.
    virtual std::weak_ptr<const bool> alive() const = 0;
    virtual bool mixerShown() const = 0;
    /// Shows or hides the room page's mixer; `focus` moves the focus into it when showing.
    virtual void toggleMixer(bool show, bool focus) = 0;
    virtual bool hasTable() const = 0;
    virtual bool tableShown() const = 0;
    virtual void showTable() = 0;
    virtual void focusRoom() = 0;
    virtual void startGame() = 0;
};

/// A question with two buttons; the cancel button is the default.
struct HangoutQuestion {
    std::string title;
    std::string message;
    std::string confirm;
    std::string cancel;
    bool warning = false;
};

/// The main window's side of the hangout commands.
class HangoutWindow {
public:
    virtual ~HangoutWindow() = default;

    /// The Hangouts tab's bottom page when it is the hangout page; null otherwise.
    virtual HangoutScreen* hangoutScreen() = 0;
    /// Whether the hangout page is also the top page of its tab.
    virtual bool hangoutScreenOnTop() const = 0;
    /// When the Hangouts tab's top page is the hangouts list, opens its "New hangout" form; false
    /// when another page is on top.
    virtual bool startHangoutOnList() = 0;
    /// Rebuilds the Hangouts tab's root, which makes the hangout page while in a hangout.
    virtual void rebuildHangoutsTab() = 0;
    /// The "Edit hangout" form over the main window.
    virtual void editHangout() = 0;
    /// True only when the member confirms.
    virtual bool ask(const HangoutQuestion& question) = 0;
};

} // namespace sonvela::app
