#pragma once
// The Hangout menu and the three questions that guard leaving, ending and switching hangouts.

#include "kit/command_group.h"

#include <string>

namespace sonvela::app {

class HangoutControls;
class HangoutWindow;
class WindowPort;

class HangoutCommands final : public kit::CommandGroup {
public:
    HangoutCommands(HangoutControls& hangout, HangoutWindow& screens, WindowPort& window)
        : m_hangout(hangout), m_screens(screens), m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;
    kit::CommandState state(int id) const override;

    void toggleMixer();
    void toggleGameTable();
    void confirmEndHangout();
    void confirmLeaveHangout();
    /// Asked before the program exits: true when no hangout is joined or the member agreed to leave it.
    bool confirmExit();
    /// What joining a hangout from the hangouts list runs.
    void confirmSwitchHangout(const std::string& id, const std::string& title);

private:
    bool inHangout() const;
    /// False after speaking the refusal when not in a hangout.
    bool needHangout();
    void changeVolume(float delta);

    HangoutControls& m_hangout;
    HangoutWindow& m_screens;
    WindowPort& m_window;
};

} // namespace sonvela::app
