#pragma once
// The Player menu over the playback controller: play or pause, stop, skips, the queue, volume,
// what's playing and the speed steps. A comment's or message's clip, while it is the active sound,
// takes play, pause and the skips.

#include "kit/command_group.h"

namespace sonvela::playback {
class PlaybackController;
}

namespace sonvela::app {

class WindowPort;

class PlayerCommands final : public kit::CommandGroup {
public:
    PlayerCommands(playback::PlaybackController& controller, WindowPort& window)
        : m_controller(controller), m_window(window) {}

    bool handles(int id) const override;
    void run(int id) override;

    /// Snaps the speed to a step, gives it to the controller, stores it and checks its Speed item;
    /// every speed change of the program goes through here so the three agree.
    void setSpeed(float speed, bool announce);

private:
    void playOrPause();
    void seekBy(double delta);
    void changeVolume(float delta);

    playback::PlaybackController& m_controller;
    WindowPort& m_window;
};

} // namespace sonvela::app
