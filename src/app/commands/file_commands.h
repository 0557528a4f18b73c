#pragma once
// The File menu: hide the window, sign in and out, exit. New voxlet, New conversation and Settings
// join once the composer, the people picker and the settings dialog exist.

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
