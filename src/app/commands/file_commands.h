#pragma once
// The File menu: hide the window, sign in and out, settings, exit. New voxlet and New conversation
// join once the composer and the people picker exist.

#include "kit/command_group.h"

namespace sonvela::app {

class WindowPort;

class FileCommands final : public kit::CommandGroup {
public:
    explicit FileCommands(WindowPort& window) : m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;
    kit::CommandState state(int id) const override;

private:
    WindowPort& m_window;
};

} // namespace sonvela::app
