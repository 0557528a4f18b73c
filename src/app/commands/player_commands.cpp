/*
 * Dispatches player command ids to the playback controller and has the window port speak the
 * results. Play, pause and the skips look first for an active secondary player, then for the
 * controller's current voxlet. Play alone goes on to the voxlet of the open page, and a hint is
 * spoken when nothing is found. Volume and speed skip that search and go straight to the
 * controller.
 */
#include "app/commands/player_commands.h"

#include "app/commands/window_port.h"
#include "audio/content_player.h"
#include "context/command_ids.h"
#include "context/prefs.h"
#include "playback/playback_controller.h"
#include "playback/position_keys.h"
#include "text/speed_steps.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sonvela::app {

using audio::ContentPlayer;

namespace {

constexpr const char* kNothingPlayingHint = "Nothing playing. Press Space on a voxlet to play it.";
constexpr float kPlayerVolumeStep = 0.1f;

/// A share of 1 as a whole percent, halves away from zero.
long percent(float share) {
    // Rounding hides float error: a volume of 0.6999999 is spoken as 70, where truncating would
    // give 69.
    return std::lround(static_cast<double>(share) * 100.0);
}

} // namespace

bool PlayerCommands::handles(int id) const {
    // A range test, so it depends on the numbering of the ids: whatever lies between the two ends
    // is claimed, even an id that run has no case for.
    return id >= cmd::kPlayPause && id <= cmd::kSpeedLast;
}

void PlayerCommands::run(int id) {
    switch (id) {
    case cmd::kPlayPause:
        playOrPause();
        return;
    case cmd::kStop:
        m_window.speak(m_controller.stopAll() ? "Stopped" : "Nothing playing");
        return;
    case cmd::kSkipBack:
        seekBy(-Prefs::skipSeconds());
        return;
    case cmd::kSkipForward:
        seekBy(Prefs::skipSeconds());
        return;
    case cmd::kNextInQueue:
        // Only a failed move is spoken here; a successful one adds no speech of its own.
        if (!m_controller.next())
            m_window.speak("End of the queue");
        return;
    case cmd::kPreviousInQueue:
        if (!m_controller.previous())
            m_window.speak("Start of the queue");
        return;
    case cmd::kVolumeUp:
        changeVolume(kPlayerVolumeStep);
        return;
    case cmd::kVolumeDown:
        changeVolume(-kPlayerVolumeStep);
        return;
    case cmd::kWhatsPlaying:
        m_window.speak(m_controller.statusText());
        return;
    case cmd::kFaster:
    case cmd::kSlower:
        setSpeed(format::stepSpeed(m_controller.contentPlayer().speed(), id == cmd::kFaster), true);
        return;
    default:
        break;
    }
    // The offset from kSpeedFirst is the index into SpeedSteps, so kSpeedFirst + 2 picks entry 2.
    // The ids and the table must keep the same order and length.
    if (id >= cmd::kSpeedFirst && id <= cmd::kSpeedLast)
        setSpeed(format::SpeedSteps[static_cast<std::size_t>(id - cmd::kSpeedFirst)], true);
}

// The focus is seldom on a control that shows the player's state, so the command says what it did;
// where it is (a Play button that now says Pause), a running reader reads that control instead.
void PlayerCommands::playOrPause() {
    if (auto* clip = m_controller.activeSecondaryPlayer()) {
        m_window.sayChange([clip]() -> std::string {
            // The state is read when the callback runs. Loading counts as playing, so a second
            // press while the clip loads pauses it.
            const int state = clip->status().state;
            if (state == ContentPlayer::Loading || state == ContentPlayer::Playing) {
                clip->pause();
                return "Paused";
            }
            clip->play();
            return "Playing";
        });
        return;
    }
    if (m_controller.currentVoxlet()) {
        m_window.sayChange([this] { return playback::pauseOrResume(m_controller); });
        return;
    }
    // On a voxlet's own page, play means that voxlet.
    if (const auto voxlet = m_window.pageVoxlet(); voxlet && !voxlet->public_id.empty()) {
        m_controller.playOrToggle(*voxlet);
        return;
    }
    m_window.speak(kNothingPlayingHint);
}

void PlayerCommands::seekBy(double delta) {
    if (auto* clip = m_controller.activeSecondaryPlayer()) {
        const double target = clip->status().position + delta;
        // Skipping back 10 seconds from second 3 gives -7, which becomes 0. The status is then
        // read again, so the position spoken is the one the player reports, not the target.
        clip->seek(target > 0 ? target : 0.0);
        const auto landed = clip->status();
        m_window.speak(playback::positionText(landed.position, landed.duration));
        return;
    }
    if (!m_controller.currentVoxlet()) {
        m_window.speak(kNothingPlayingHint);
        return;
    }
    m_controller.skip(delta);
    const auto landed = m_controller.contentPlayer().status();
    m_window.sayPlayerPosition(playback::positionText(landed.position, landed.duration));
}

void PlayerCommands::changeVolume(float delta) {
    // At 0.95 a step up gives 1.05, clamped to 1 and spoken as 100%. At either end the volume
    // stays put but is still spoken.
    const float volume = std::clamp(m_controller.contentPlayer().volume() + delta, 0.0f, 1.0f);
    m_controller.setVolume(volume);
    m_window.speak("Volume " + std::to_string(percent(m_controller.contentPlayer().volume())) + "%");
}

void PlayerCommands::setSpeed(float speed, bool announce) {
    const float step = format::snapSpeed(speed);
    m_controller.setSpeed(step);
    Prefs::setPlaybackSpeed(step);
    // This compares floats exactly, so it depends on snapSpeed returning a value equal to a table
    // entry; without a match no menu item is checked.
    const auto found = std::find(format::SpeedSteps.begin(), format::SpeedSteps.end(), step);
    if (found != format::SpeedSteps.end())
        m_window.checkMenuItem(cmd::kSpeedFirst + static_cast<int>(found - format::SpeedSteps.begin()));
    if (announce)
        m_window.speak("Playback speed " + format::speedText(step));
}

} // namespace sonvela::app
