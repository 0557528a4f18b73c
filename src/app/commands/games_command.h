#pragma once
// Go › Games: the games page on the current tab for a signed-in member.

#include "kit/command_group.h"

#include <functional>

namespace sonvela::app {

class WindowPort;

class GamesCommand final : public kit::CommandGroup {
public:
    /// `showGames` pushes a games page, or only focuses the one already on top.
    GamesCommand(WindowPort& window, std::function<void()> showGames)
        : m_window(window), m_showGames(std::move(showGames)) {}

    bool handles(int id) const override;
    void run(int id) override;

private:
    WindowPort& m_window;
    std::function<void()> m_showGames;
};

} // namespace sonvela::app
