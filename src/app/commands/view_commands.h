#pragma once
// The View menu: the four tabs, Refresh and Reverse order.

#include "app/commands/command_group.h"

namespace sonvela::app {

class WindowPort;

class ViewCommands final : public CommandGroup {
public:
    explicit ViewCommands(WindowPort& window) : m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;

private:
    WindowPort& m_window;
};

} // namespace sonvela::app
