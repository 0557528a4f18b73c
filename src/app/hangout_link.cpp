/*
 * Passes the Hangout menu's calls on to the session and links the session's audio settings to
 * their stored copies. SessionControls keeps no state of its own, so its answers are the session's
 * at the time of the call. Settings are stored in two ways: applyAudio saves spatial sound and
 * volume itself, while the mix and per-person settings are saved by the handlers that
 * restoreHangoutAudio connects.
 */
#include "app/hangout_link.h"

#include "hangout/hangout_audio_prefs.h"
#include "hangout/session/hangout_session.h"

namespace sonvela::app {

int SessionControls::state() const {
    // Given as a plain number, so callers depend on the numeric values of the session's state
    // type.
    return static_cast<int>(m_session.state());
}
std::string SessionControls::hangoutId() const {
    return m_session.hangoutId();
}
std::string SessionControls::title() const {
    return m_session.title();
}
// The menu shows the microphone as the member has it: off while nothing is published, and during a
// rejoin as the room comes back with it.
bool SessionControls::micMuted() const {
    return m_session.micMuted();
}
void SessionControls::setMicMuted(bool muted) {
    m_session.setMicMuted(muted);
}
bool SessionControls::handRaised() const {
    return m_session.handRaised();
}
void SessionControls::setHandRaised(bool raised) {
    m_session.setHandRaised(raised);
}
bool SessionControls::onStage() const {
    return m_session.onStage();
}
std::string SessionControls::speakingText() const {
    return m_session.speakingText();
}
bool SessionControls::spatialAudio() const {
    return m_session.audioPrefs().spatial;
}
float SessionControls::volume() const {
    return m_session.audioPrefs().volume;
}

void SessionControls::applyAudio(bool spatial, float volume) {
    // Starts from a copy of the current settings, so fields other than these two keep their
    // values.
    auto prefs = m_session.audioPrefs();
    prefs.spatial = spatial;
    prefs.volume = volume;
    m_session.applyAudioPrefs(prefs);
    // Reads the settings back from the session, so what is stored is what it holds after applying
    // them.
    hangout::saveHangoutAudio(m_session.audioPrefs());
}

bool SessionControls::sendExtras() const {
    return m_session.sendExtras();
}
void SessionControls::setSendExtras(bool on) {
    m_session.setSendExtras(on);
}
bool SessionControls::isModerator() const {
    return m_session.isModerator();
}
bool SessionControls::canManageRoles() const {
    return m_session.canManageRoles();
}
void SessionControls::end() {
    m_session.end();
}
void SessionControls::leave() {
    m_session.leave();
}
void SessionControls::join(const std::string& id, const std::string& title) {
    m_session.join(id, title);
}
void SessionControls::tick() {
    m_session.tick();
}

std::vector<Connection> restoreHangoutAudio(hangout::HangoutSession& session) {
    // All stored values are applied before the handlers are connected, so signals raised by
    // restoring do not write the loaded values back.
    session.applyAudioPrefs(hangout::loadHangoutAudio());
    session.restorePeople(hangout::loadPersonVolumes(), hangout::loadCentredPeople());
    session.restoreMix(hangout::loadExtraInputs(), hangout::loadMicGain());
    std::vector<Connection> connections;
    // One signal covers both the sources and the microphone gain, so both are saved whichever
    // changed. The handler holds the session by reference, so the session must outlive the
    // connection.
    connections.push_back(session.mixerChanged.connect([&session] {
        hangout::saveExtraInputs(session.sendMix().sources());
        hangout::saveMicGain(session.sendMix().micGain.load());
    }));
    // This handler and the next save just the person named in the signal and do not need the
    // session.
    connections.push_back(session.volumeChanged.connect(
        [](const std::string& identity, float volume) { hangout::savePersonVolume(identity, volume); }));
    connections.push_back(session.centredChanged.connect(
        [](const std::string& identity, bool centred) { hangout::savePersonCentred(identity, centred); }));
    return connections;
}

} // namespace sonvela::app
