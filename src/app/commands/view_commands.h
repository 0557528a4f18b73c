#pragma once
// The View menu: the four tabs, Refresh, and Reverse order where the page brings no feed of its own.

#include "kit/command_group.h"

namespace sonvela::app {

class WindowPort;

class ViewCommands final : public kit::CommandGroup {
public:
    explicit ViewCommands(WindowPort& window) : m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;

private:
    WindowPort& m_window;
};

} // namespace sonvela::app
