#pragma once
// The Help menu: the user guide, sending a report, the update check, the licence notices and the
// about box.

#include "kit/command_group.h"

namespace sonvela::app {

class WindowPort;

class HelpCommands final : public kit::CommandGroup {
public:
    explicit HelpCommands(WindowPort& window) : m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;

private:
    WindowPort& m_window;
};

} // namespace sonvela::app
