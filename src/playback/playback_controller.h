#pragma once
// The one place that knows which voxlet plays: the play queue, the audio address request, the
// player's states seen on a 250 ms tick, listen reports and the secondary clip slot.

#include "core/cancel_token.h"
#include "core/signal.h"
#include "sdk/models/voxlet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::api {
class ApiClient;
}
namespace sonvela::audio {
class ContentPlayer;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::playback {

/// Every call comes from the user interface thread.
class PlaybackController {
public:
    /// The clock times the listen-report throttle (a manual one in tests).
    PlaybackController(api::ApiClient& api, audio::ContentPlayer& player, const platform::Clock& clock);
    /// Cancels the outstanding address request, so its reply never reaches a freed controller.
    ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    Signal<> changed;
    Signal<std::string> message;
    Signal<float> speedChanged;
    Signal<bool&> stopAllRequested;

    void play(const sdk::models::Voxlet& voxlet);
    void playAll(std::vector<sdk::models::Voxlet> voxlets, size_t index);
    void playOrToggle(const sdk::models::Voxlet& voxlet);
    void togglePause();
    void stop();
    bool stopAll();
    bool next();
    bool previous();
    void seek(double seconds);
    void skip(double deltaSeconds);
    void setSpeed(float speed);
    void setVolume(float volume);
    /// Loading, Playing or Paused for the current voxlet's id; 0 otherwise.
    int stateOf(const std::string& publicId) const;
    std::string statusText() const;
    /// The periodic step (every 250 ms).
    void tick();
    const std::optional<sdk::models::Voxlet>& currentVoxlet() const { return m_current; }
    audio::ContentPlayer& contentPlayer() { return m_player; }

    void setSecondaryPlayer(audio::ContentPlayer* player, std::string label);
    void forgetSecondaryPlayer(audio::ContentPlayer* player);
    audio::ContentPlayer* activeSecondaryPlayer() const;

private:
    void start(const sdk::models::Voxlet& voxlet);
    void reportListen(bool now, bool completed);

    api::ApiClient& m_api;
    audio::ContentPlayer& m_player;
    const platform::Clock& m_clock;
    std::optional<sdk::models::Voxlet> m_current;
    std::vector<sdk::models::Voxlet> m_queue;
    size_t m_index = 0;
    CancelToken m_requestToken;
    int m_lastState = 0;
    bool m_saidDeviceLost = false; ///< the member heard that the output went, and not yet that it is back
    double m_lastReportedPosition = -1.0;
    int64_t m_lastReportTime = 0;
    bool m_completedReported = false;
    audio::ContentPlayer* m_secondary = nullptr;
    std::string m_secondaryLabel;
    bool m_secondaryHasFocus = false;
};

/// Stops a clip player that is Loading, Playing or Paused; true when it stopped one.
bool stopIfActive(audio::ContentPlayer& player);

/// Pauses or resumes the current voxlet (togglePause) and returns what the member hears of it:
/// "Paused", or "Playing", also when it plays again from the start or after a failure. Empty when no
/// voxlet is current.
std::string pauseOrResume(PlaybackController& controller);

} // namespace sonvela::playback
