#pragma once
// The File menu: new voxlet, hide the window, sign in and out, settings, exit. New conversation joins
// once the people picker exists.

#include "kit/command_group.h"

#include <functional>

namespace sonvela::app {

class WindowPort;

class FileCommands final : public kit::CommandGroup {
public:
    /// `compose` opens the composer; without it New voxlet is not offered.
    explicit FileCommands(WindowPort& window, std::function<void()> compose = {})
        : m_window(window), m_compose(std::move(compose)) {}

    /// Offers New conversation, which `start` runs (switching to Messages first is its job).
    void setNewConversation(std::function<void()> start) { m_newConversation = std::move(start); }

    bool handles(int id) const override;
    void run(int id) override;
    kit::CommandState state(int id) const override;

private:
    WindowPort& m_window;
    std::function<void()> m_compose;
    std::function<void()> m_newConversation;
};

} // namespace sonvela::app
