// The hangout's sound both ways: publishing the microphone through the echo canceller and the send
// mix, the mute rule, the extra sources, echo cancellation, the audio preferences and the
// per-person volume and centring.

#include "a11y/announcer.h"
#include "hangout/session/hangout_session.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace sonvela::hangout {

std::optional<std::string> HangoutSession::startCapture() {
    if (!m_mic)
        return std::string("Couldn't open the microphone: this build has no microphone capture.");
    // Plain pointers: the capture is always stopped before any of these goes (dropRoom checks).
    RtcRoom* room = m_room.get();
    EchoPort* echo = m_echo.get();
    SendPort* send = m_send.get();
    MicPort* mic = m_mic.get();
    return m_mic->open(m_audioPrefs.inputDevice,
                       [room, echo, send, mic](int16_t* samples, std::size_t frames) {
                           echo->processNear(samples, frames);
                           const int16_t* block = send->mix(samples, frames);
                           // A pump that fell behind holds sound that is late already: it
                           // goes, rather than reach the others later and later, and the pump
                           // catches up. The canceller and the mix still saw it.
                           if (mic->waiting() <= kMicLateFrames)
                               room->pushMic(block, frames);
                       });
}

void HangoutSession::startPublishing(bool muted) {
    if (m_publishing || !m_room)
        return;
    m_micMuted = muted;
    m_send->micMuted.store(muted);
    pauseQuietCapture();
    if (auto failure = startCapture()) {
        spdlog::warn("hangout: {}", *failure);
        announce(*failure);
        return;
    }
    spdlog::info("hangout: publishing the microphone ({})", muted ? "muted" : "on");
    // The track goes out as it is to be: a mute right behind the publish could reach the server
    // before it, or after the next unmute.
    const bool trackMuted = muted && !m_send->isSending();
    m_room->publishMic(trackMuted);
    askedOwnTrack(trackMuted, true);
    m_lastTrackMuted = trackMuted;
    m_publishing = true;
    updateEcho();
    if (const auto failures = updateSources(); !failures.empty())
        announce(failures);
    changed.emit();
}

void HangoutSession::stopPublishing() {
    if (!m_publishing)
        return;
    spdlog::info("hangout: microphone off the stage");
    if (m_mic)
        m_mic->stop();
    if (m_room)
        m_room->unpublishMic();
    m_micMuted = true;
    m_publishing = false;
    updateEcho();
    updateSources();
}

// The room refused the microphone: nothing leaves the machine, so the member hears why, and the
// session is back to not publishing, where asking for the microphone again tries again.
void HangoutSession::onPublishFailed(const std::string& reason) {
    if (!m_publishing)
        return;
    if (m_mic)
        m_mic->stop();
    m_micMuted = true;
    m_publishing = false;
    updateEcho();
    updateSources();
    announce("Your microphone couldn't be sent: " + reason + ".");
    changed.emit();
}

// While the member sends nothing (the microphone muted and no extra source sending) nothing is
// captured either: the capture's device is paused, its stream corked on a sound server, and the pump
// and the echo canceller sleep. The track stays published, so an unmute sends again at once.
void HangoutSession::pauseQuietCapture() {
    // A level read keeps it awake a while: the member is checking the microphone.
    const bool levelRead = m_levelReadAt && now() - *m_levelReadAt < kLevelReadWake;
    const bool quiet = m_micMuted && !m_send->isSending() && !levelRead;
    m_echo->setPaused(quiet);
    if (m_mic)
        m_mic->setPaused(quiet);
}

float HangoutSession::micLevel() {
    if (!m_mic)
        return 0.0f;
    const bool awake = m_levelReadAt && now() - *m_levelReadAt < kLevelReadWake;
    m_levelReadAt = now();
    if (!awake)
        pauseQuietCapture();
    return m_mic->level();
}

void HangoutSession::applyMute() {
    m_send->micMuted.store(m_micMuted);
    pauseQuietCapture();
    if (!m_publishing || !m_room)
        return;
    const bool wanted = m_micMuted && !m_send->isSending();
    if (m_lastTrackMuted && *m_lastTrackMuted == wanted)
        return;
    m_lastTrackMuted = wanted;
    m_room->setMicMuted(wanted);
    askedOwnTrack(wanted, false);
}

void HangoutSession::setMicMuted(bool muted) {
    if (!m_publishing && m_room && onStage() && m_state == HangoutState::Connected) {
        // On the stage, but the microphone did not open: asking again tries it, and a failure says why
        // rather than sending the host to the audience.
        startPublishing(muted);
        if (m_publishing)
            announceNow(muted ? "Microphone muted" : "Microphone on");
        return;
    }
    if (!m_publishing && m_state == HangoutState::Reconnecting && (m_muteBeforeRejoin || onStage())) {
        // The microphone comes back with the rejoin, as the member sets it now; the button and the
        // next press read it from here.
        m_muteBeforeRejoin = muted;
        spdlog::info("hangout: the rejoin brings the microphone back {}", muted ? "muted" : "on");
        announceNow(muted ? "Rejoining the hangout. Your microphone will be muted."
                          : "Rejoining the hangout. Your microphone will be on.");
        changed.emit();
        return;
    }
    if (!m_publishing) {
        announceNow(m_state != HangoutState::Idle ? "You're in the audience. Raise your hand to ask to speak."
                                                  : "You're not in a hangout");
        return;
    }
    if (muted == m_micMuted)
        return;
    m_micMuted = muted;
    spdlog::info("hangout: microphone {}", muted ? "muted" : "on");
    applyMute();
    playSound(muted ? "mute" : "unmute");
    if (!muted)
        announceNow("Microphone on");
    else if (m_send->isSending())
        announceNow("Microphone muted. Extra sources still sending.");
    else
        announceNow("Microphone muted");
    changed.emit();
}

// The server took the microphone's track out of the room (it took the right to publish away, as on
// a move off the stage): nothing of the microphone reaches anyone, so the capture stops too, and the
// member hears it. A move to the audience that the service tells first leaves nothing for this.
void HangoutSession::onOwnMicRemoved() {
    if (!m_publishing)
        return;
    spdlog::info("hangout: the server took the microphone's track away");
    stopPublishing();
    announce("Your microphone was turned off by the hangout.");
    changed.emit();
}

void HangoutSession::setMicGain(float gain) {
    m_send->micGain.store(std::isnan(gain) ? 1.0f : std::clamp(gain, 0.0f, 2.0f));
    mixChanged();
}

void HangoutSession::mixChanged() {
    applyMute();
    mixerChanged.emit();
    changed.emit();
}

bool HangoutSession::addSource(ExtraInput input) {
    const auto name = input.name;
    if (!m_send->addSource(input))
        return false;
    spdlog::info("hangout: added source {}", name);
    mixChanged();
    return true;
}

void HangoutSession::removeSource(const std::string& name) {
    m_send->removeSource(name);
    spdlog::info("hangout: removed source {}", name);
    mixChanged();
}

void HangoutSession::setSourceEnabled(const std::string& name, bool enabled) {
    m_send->setSourceEnabled(name, enabled);
    mixChanged();
}

void HangoutSession::setSourceGain(const std::string& name, float gain) {
    m_send->setSourceGain(name, gain);
    mixChanged();
}

void HangoutSession::restoreMix(std::vector<ExtraInput> sources, float micGain) {
    m_send->setSources(std::move(sources));
    m_send->micGain.store(std::isnan(micGain) ? 1.0f : std::clamp(micGain, 0.0f, 2.0f));
}

std::string HangoutSession::updateSources() {
    const bool active = m_sendExtras && m_publishing;
    std::string text;
    if (active != m_send->active()) {
        m_send->setActive(active);
        if (active)
            for (const auto& source : m_send->sources()) {
                const auto [state, detail] = m_send->sourceState(source.name);
                if (state != SourceState::Failed)
                    continue;
                if (!text.empty())
                    text += " ";
                text += source.name + " " + detail + ".";
            }
    }
    applyMute();
    return text;
}

HangoutSession::SendExtrasOutcome HangoutSession::switchSendExtras(bool on) {
    if (on == m_sendExtras)
        return {};
    if (!on) {
        m_sendExtras = false;
        spdlog::info("hangout: extra sources off");
        updateSources();
        changed.emit();
        return {.text = "Extra sources off", .onlyTheSwitch = true};
    }
    const auto sources = m_send->sources();
    std::vector<std::string> names;
    for (const auto& source : sources)
        if (source.enabled)
            names.push_back(source.name);
    if (names.empty())
        return {.text = sources.empty()
                            ? "No extra sources yet. Add one in the mixer, Control Shift X."
                            : "Every extra source is off. Turn one on in the mixer, Control Shift X."};
    m_sendExtras = true;
    spdlog::info("hangout: extra sources on");
    const auto failures = updateSources();
    SendExtrasOutcome outcome{.text = "Extra sources on: " + listText(names) + ".",
                              .onlyTheSwitch = m_publishing && failures.empty()};
    if (!m_publishing)
        outcome.text += " They send while you're on the stage.";
    if (!failures.empty())
        outcome.text += " " + failures;
    changed.emit();
    return outcome;
}

void HangoutSession::setSendExtras(bool on) {
    const auto outcome = switchSendExtras(on);
    if (!outcome.text.empty())
        announceNow(outcome.text);
}

void HangoutSession::updateEcho() {
    const bool wanted = m_publishing && (m_audioPrefs.echo == EchoMode::On ||
                                         (m_audioPrefs.echo == EchoMode::Automatic && m_audioPrefs.speakers));
    if (wanted != m_echo->enabled.load())
        spdlog::info("hangout: echo cancellation {}{}", wanted ? "on" : "off",
                     wanted && !m_echo->available() ? ", but it isn't available" : "");
    m_echo->enabled.store(wanted);
}

void HangoutSession::applyAudioPrefs(const HangoutAudioPrefs& prefs) {
    const auto input = m_audioPrefs.inputDevice;
    const auto output = m_audioPrefs.outputDevice;
    const bool spatial = m_audioPrefs.spatial;
    if (&prefs != &m_audioPrefs)
        m_audioPrefs = prefs;
    m_audioPrefs.volume =
        std::isnan(m_audioPrefs.volume) ? 1.0f : std::clamp(m_audioPrefs.volume, 0.0f, 1.0f);
    if (m_audioPrefs.spatial != spatial)
        spdlog::info("hangout: spatial audio {}", m_audioPrefs.spatial ? "on" : "off");
    stage().setSpatial(m_audioPrefs.spatial);
    stage().setVolume(m_audioPrefs.volume);
    if (m_audioPrefs.outputDevice != output)
        stage().setOutput(m_audioPrefs.outputDevice);
    if (m_audioPrefs.inputDevice != input && m_publishing) {
        if (m_mic)
            m_mic->stop();
        if (auto failure = startCapture()) {
            announce(*failure);
            // Nothing reaches the room now: say so the way the microphone is shown and spoken.
            m_micMuted = true;
            applyMute();
            changed.emit();
        } else {
            spdlog::info("hangout: microphone moved to {}",
                         m_audioPrefs.inputDevice.empty() ? "the default input" : m_audioPrefs.inputDevice);
        }
    }
    updateEcho();
    if (m_audioPrefs.spatial != spatial)
        changed.emit();
}

void HangoutSession::setCentred(const std::string& identity, bool centred) {
    if (centred)
        m_centredPeople.insert(identity);
    else
        m_centredPeople.erase(identity);
    stage().setCentred(identity, centred);
    centredChanged.emit(identity, centred);
    changed.emit();
}

void HangoutSession::setPersonVolume(const std::string& identity, float volume) {
    volume = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 2.0f);
    if (std::fabs(volume - 1.0f) < 0.001f)
        m_personVolumes.erase(identity);
    else
        m_personVolumes[identity] = volume;
    if (auto voice = stage().voice(identity))
        voice->volume.store(volume);
    volumeChanged.emit(identity, volume);
    changed.emit();
}

float HangoutSession::personVolume(const std::string& identity) const {
    const auto it = m_personVolumes.find(identity);
    return it == m_personVolumes.end() ? 1.0f : it->second;
}

void HangoutSession::restorePeople(std::map<std::string, float> volumes, std::set<std::string> centred) {
    m_personVolumes = std::move(volumes);
    m_centredPeople = std::move(centred);
}

void HangoutSession::playSound(const std::string& name) {
    stage().playSound(name, 1.0f);
}

} // namespace sonvela::hangout

namespace sonvela::hangout {

bool HangoutSession::playClip(const std::string& name,
                              const std::function<std::optional<std::vector<uint8_t>>()>& loader,
                              float volume) {
    return m_state != HangoutState::Idle && stage().playClip(name, loader, volume);
}

} // namespace sonvela::hangout
