/*
 * Plays voxlets from a queue through one main player and reports listening progress to the server.
 * start() makes a voxlet current and requests its audio address; the reply opens the player. From
 * then on tick() compares the player's state with the last one seen, emits signals, sends reports
 * and moves on when a voxlet finishes. A second player can be registered for clips, and statusText
 * describes whichever of the two is in front.
 */
#include "playback/playback_controller.h"

#include "api/api_client.h"
#include "audio/content_player.h"
#include "audio/device_words.h"
#include "platform/clock.h"
#include "sdk/models/audio_file.h"
#include "sdk/models/listen_tracking.h"
#include "sdk/requests/analytics_requests.h"
#include "sdk/requests/voxlet_requests.h"
#include "text/speed_steps.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace sonvela::playback {

using audio::ContentPlayer;

namespace {
// Two seconds, the shortest gap between periodic reports.
constexpr int64_t kReportGapNs = 2'000'000'000;
constexpr double kResumeAfterSeconds = 5.0;
} // namespace

PlaybackController::PlaybackController(api::ApiClient& api, audio::ContentPlayer& player,
                                       const platform::Clock& clock)
    : m_api(api), m_player(player), m_clock(clock) {}

PlaybackController::~PlaybackController() {
    m_requestToken.cancel();
}

void PlaybackController::play(const sdk::models::Voxlet& voxlet) {
    m_queue = {voxlet};
    m_index = 0;
    start(m_queue[0]);
}

// An index past the end, which includes an empty list, changes nothing. With 5 voxlets and index 2
// the message counts the 3 that remain.
void PlaybackController::playAll(std::vector<sdk::models::Voxlet> voxlets, size_t index) {
    if (index >= voxlets.size())
        return;
    m_queue = std::move(voxlets);
    m_index = index;
    // The button or item that started it shows nothing new, so the member hears what began.
    message.emit("Playing all, " +
                 format::countNoun(static_cast<std::int64_t>(m_queue.size() - index), "voxlet"));
    start(m_queue[m_index]);
}

// A finished or failed voxlet is still current, so choosing it again goes through togglePause
// rather than play, and the queue is kept.
void PlaybackController::playOrToggle(const sdk::models::Voxlet& voxlet) {
    if (m_current && m_current->public_id == voxlet.public_id)
        togglePause();
    else
        play(voxlet);
}

void PlaybackController::togglePause() {
    if (!m_current)
        return;
    const int state = m_player.status().state;
    if (state == ContentPlayer::Playing) {
        m_player.pause();
        reportListen(true, false);
    } else if (state == ContentPlayer::Failed) {
        // A copy, because start() overwrites m_current while still reading its argument. The retry
        // requests a new address.
        const auto voxlet = *m_current;
        start(voxlet);
        return;
    } else {
        m_player.play();
    }
    // Handles the new state now instead of at the next periodic tick.
    tick();
}

// The report goes first, since it needs both the player's position and m_current. The queue and
// index stay, so next() can still move on from here.
void PlaybackController::stop() {
    if (m_current && !m_completedReported)
        reportListen(true, false);
    m_requestToken.cancel();
    m_player.stop();
    m_current.reset();
    m_lastState = ContentPlayer::Idle;
    m_saidDeviceLost = false;
    changed.emit();
}

bool PlaybackController::stopAll() {
    bool stopped = m_current.has_value();
    if (stopped)
        stop();
    // Listeners get the flag by reference and can set it, so the result also covers sound that
    // this class doesn't play itself.
    stopAllRequested.emit(stopped);
    return stopped;
}

bool PlaybackController::next() {
    // Adding on the left avoids wrapping below zero for an empty queue: 0 + 1 >= 0 returns false.
    if (m_index + 1 >= m_queue.size())
        return false;
    ++m_index;
    start(m_queue[m_index]);
    return true;
}

bool PlaybackController::previous() {
    if (m_index == 0 || m_queue.empty())
        return false;
    --m_index;
    start(m_queue[m_index]);
    return true;
}

void PlaybackController::seek(double seconds) {
    // NaN has to be tested separately, as std::max(NaN, 0.0) would return NaN. Skipping back 10
    // seconds from position 3 gives -7, which becomes 0.
    if (m_current && !std::isnan(seconds))
        m_player.seek(std::max(seconds, 0.0));
}

void PlaybackController::skip(double deltaSeconds) {
    if (m_current)
        seek(m_player.status().position + deltaSeconds);
}

void PlaybackController::setSpeed(float speed) {
    if (!(speed == m_player.speed())) {
        m_player.setSpeed(speed);
        // Emits the speed read back from the player, not the one asked for.
        speedChanged.emit(m_player.speed());
    }
}

void PlaybackController::setVolume(float volume) {
    m_player.setVolume(volume);
}

// A voxlet that has finished or failed gives 0 although it is still current.
int PlaybackController::stateOf(const std::string& publicId) const {
    if (!m_current || m_current->public_id != publicId)
        return 0;
    const int state = m_player.status().state;
    return state == ContentPlayer::Loading || state == ContentPlayer::Playing ||
                   state == ContentPlayer::Paused
               ? state
               : 0;
}

// Leaves the old voxlet before taking the new one: its progress is reported while the player still
// has its position, then its request is cancelled and the player stopped. m_lastState is set to
// Loading by hand, because the player stays idle until the address arrives.
void PlaybackController::start(const sdk::models::Voxlet& voxlet) {
    m_secondaryHasFocus = false;
    if (m_current && !m_completedReported)
        reportListen(true, false);
    m_requestToken.cancel();
    m_requestToken = CancelToken();
    m_player.stop();
    m_current = voxlet;
    m_lastState = ContentPlayer::Loading;
    m_lastReportedPosition = -1.0;
    m_completedReported = false;
    changed.emit();

    // Resumes only an uncompleted voxlet heard beyond 5 seconds: a saved 5.0 starts from the
    // beginning, 5.1 continues there.
    double resume = 0;
    if (voxlet.listen_progress && !voxlet.listen_progress->completed &&
        voxlet.listen_progress->last_position_seconds > kResumeAfterSeconds)
        resume = voxlet.listen_progress->last_position_seconds;
    const std::string id = voxlet.public_id;
    m_api.call<sdk::models::AudioUrlSuccessResponse>(
        sdk::voxletAudioRequest(id), m_requestToken,
        [this, id, resume](Result<sdk::models::AudioUrlSuccessResponse> result) {
            // A reply for a voxlet the member already left is dropped (its token was cancelled too).
            if (!m_current || m_current->public_id != id)
                return;
            if (result) {
                m_player.open(result.value().data.signedUrl, resume);
                return;
            }
            const std::string text = result.error().code == "AUDIO_NOT_READY"
                                         ? "This voxlet is still processing"
                                         : "Couldn't play: " + result.error().message;
            // Cleared before the signals, so listeners already find nothing current. The queue is
            // untouched, and next() still works.
            m_current.reset();
            m_lastState = ContentPlayer::Idle;
            changed.emit();
            message.emit(text);
        });
}

// Works from one status snapshot, so the decisions in a step agree with each other even if the
// player moves on meanwhile.
void PlaybackController::tick() {
    if (!m_current)
        return;
    const auto status = m_player.status();
    const int s = status.state;
    // The stream waits where it was while its output is away, and goes on by itself.
    if (status.deviceLost != m_saidDeviceLost) {
        // Remembering what was said gives one message for each loss and one for each return, not
        // one per tick.
        m_saidDeviceLost = status.deviceLost;
        message.emit(status.deviceLost ? audio::kSoundDeviceLost : audio::kSoundDeviceBack);
    }
    const int last = m_lastState;
    // Loading to Idle isn't a change: it is the wait for the audio address after start(). Counting
    // it would announce an idle player while the voxlet is still being fetched.
    const bool change = s != last && !(last == ContentPlayer::Loading && s == ContentPlayer::Idle);
    if (change) {
        // Stored before the switch, because next() sets m_lastState to Loading through start(),
        // and a later write would undo that.
        m_lastState = s;
        switch (s) {
        case ContentPlayer::Playing:
            m_secondaryHasFocus = false;
            changed.emit();
            break;
        case ContentPlayer::Failed:
            message.emit(status.error.empty() ? "Couldn't play this voxlet" : status.error);
            changed.emit();
            break;
        case ContentPlayer::Finished:
            // Must precede next(), which replaces m_current. It also sets m_completedReported, so
            // start() doesn't add a partial report for the same voxlet.
            reportListen(true, true);
            if (!next()) {
                changed.emit();
                message.emit("Finished");
            }
            break;
        default:
            changed.emit();
            break;
        }
    }
    if (s == ContentPlayer::Playing && m_current)
        reportListen(false, false);
}

// With now set, the time and distance limits are skipped, but a partial report still needs a
// position above 0. A completed report is sent once per start.
void PlaybackController::reportListen(bool now, bool completed) {
    if (!m_current || (completed && m_completedReported))
        return;
    const auto status = m_player.status();
    const double p = status.position, d = status.duration;
    const int64_t t =
        std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock.now().time_since_epoch()).count();
    if (now) {
        if (!completed && p <= 0)
            return;
    } else {
        if (t - m_lastReportTime < kReportGapNs)
            return;
        // The position must move by a tenth of the length, at most 10 seconds: 6 for a 60-second
        // voxlet, 10 for a 300-second one or an unknown length. A negative last position means
        // nothing has been reported yet, so the first report skips this test.
        const double threshold = std::min(d > 0 ? d * 0.1 : 10.0, 10.0);
        if (m_lastReportedPosition >= 0 && std::fabs(p - m_lastReportedPosition) < threshold)
            return;
    }
    m_lastReportTime = t;
    m_lastReportedPosition = p;
    if (completed)
        m_completedReported = true;

    sdk::models::TrackListenRequest body;
    body.completed = completed;
    // A completed listen counts the full length when it is known, otherwise the position reached.
    body.duration_seconds = completed && d > 0 ? d : p;
    body.platform = "desktop";
    body.voxlet_id = m_current->public_id;
    sdk::Request request = sdk::makeRequest("POST", "/analytics/listen");
    sdk::setBody(request, body);
    m_api.post(std::move(request));

    // Once completed, a voxlet stays completed here, even when a replay sends partial reports.
    const bool wasCompleted = m_current->listen_progress && m_current->listen_progress->completed;
    m_current->listen_progress =
        sdk::models::ListenProgress{completed || wasCompleted, body.duration_seconds};
}

// The pointer is kept without ownership and used later, so the clip's owner has to call
// forgetSecondaryPlayer before destroying the player.
void PlaybackController::setSecondaryPlayer(audio::ContentPlayer* player, std::string label) {
    m_secondary = player;
    m_secondaryLabel = std::move(label);
    m_secondaryHasFocus = true;
}

void PlaybackController::forgetSecondaryPlayer(audio::ContentPlayer* player) {
    // The comparison keeps a late call for an old clip from dropping a newer one.
    if (m_secondary == player)
        m_secondary = nullptr;
}

// A clip that is loading or playing is always the active one. A paused or finished clip counts
// only if the main player hasn't taken the focus since the clip was set and isn't loading or
// playing a current voxlet.
audio::ContentPlayer* PlaybackController::activeSecondaryPlayer() const {
    if (!m_secondary)
        return nullptr;
    const int s = m_secondary->status().state;
    if (s == ContentPlayer::Loading || s == ContentPlayer::Playing)
        return m_secondary;
    if (s == ContentPlayer::Paused || s == ContentPlayer::Finished) {
        const int main = m_player.status().state;
        const bool busy = m_current && (main == ContentPlayer::Loading || main == ContentPlayer::Playing);
        return m_secondaryHasFocus && !busy ? m_secondary : nullptr;
    }
    return nullptr;
}

std::string PlaybackController::statusText() const {
    const ContentPlayer* described = activeSecondaryPlayer();
    std::string label;
    if (described) {
        label = m_secondaryLabel;
    } else if (m_current) {
        described = &m_player;
        label = format::displayNameOf(m_current->author) + ": " + format::trim(m_current->title);
    } else {
        return "Nothing playing";
    }
    const auto status = described->status();
    std::string text = label + ", " + format::durationText(status.position);
    // An unknown length leaves out the "of" part.
    if (status.duration > 0)
        text += " of " + format::durationText(status.duration);
    switch (status.state) {
    case ContentPlayer::Loading:
        text += ", loading";
        break;
    case ContentPlayer::Playing:
        text += ", playing";
        break;
    case ContentPlayer::Paused:
        text += ", paused";
        break;
    case ContentPlayer::Finished:
        text += ", finished";
        break;
    case ContentPlayer::Failed:
        text += ", couldn't play";
        break;
    default:
        break;
    }
    if (m_player.speed() != 1.0f)
        text += ", at " + format::speedText(m_player.speed());
    return text;
}

bool stopIfActive(audio::ContentPlayer& player) {
    const int s = player.status().state;
    if (s == ContentPlayer::Loading || s == ContentPlayer::Playing || s == ContentPlayer::Paused) {
        player.stop();
        return true;
    }
    return false;
}

std::string pauseOrResume(PlaybackController& controller) {
    if (!controller.currentVoxlet())
        return {};
    // Read before the toggle, which changes the state this answer depends on.
    const bool pausing = controller.contentPlayer().status().state == ContentPlayer::Playing;
    controller.togglePause();
    return pausing ? "Paused" : "Playing";
}

} // namespace sonvela::playback
