// The hangout's snapshot for a problem report, and the tick's statistics, source watch and health.

#include "a11y/announcer.h"
#include "hangout/session/hangout_session.h"
#include "text/hangout_text.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace sonvela::hangout {
namespace {

// An identity shorter than twelve characters comes back whole and an empty one stays empty: substr
// throws only when its start lies past the end, and 0 never does.
std::string shortId(const std::string& identity) {
    return identity.substr(0, 12);
}

// Whatever is neither On nor Off reads as "automatic", so a mode added to the enum later would be
// reported so too until it gets its own case.
const char* echoWord(EchoMode mode) {
    switch (mode) {
    case EchoMode::On:
        return "on";
    case EchoMode::Off:
        return "off";
    default:
        return "automatic";
    }
}

} // namespace

// The entries vary with the state: "audio" is there in each snapshot, "hangout" and "people" need
// a state other than Idle, and the device and voice entries need the stage to have figures. Look
// an entry up by its name, not by its position.
std::vector<std::pair<std::string, std::string>> HangoutSession::diagnostics() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (m_state != HangoutState::Idle) {
        out.emplace_back("hangout", m_title + " (" + m_hangoutId + "), " + stateText(m_state));
        std::string lines;
        for (const auto& p : people()) {
            lines += shortId(p.identity) + " " + p.name + (p.isMe ? " (you)" : "") + ": ";
            // The first match wins. An owner counts as on the stage even where onStage isn't set,
            // and a raised hand shows just for somebody in the audience: an owner with a raised
            // hand reads "stage".
            lines += p.onStage || p.isOwner ? "stage" : p.handRaised ? "hand raised" : "audience";
            lines += p.muted ? ", muted" : ", unmuted";
            if (p.speaking)
                lines += ", speaking";
            // The exact comparison works because 1.0f has an exact float value: a volume still at
            // 1 is left out, and one a hair off it is shown.
            if (p.volume != 1.0f)
                lines += ", volume " + format::percentText(p.volume);
            if (p.centred)
                lines += ", centred";
            lines += "\n";
        }
        out.emplace_back("people", lines);
    }
    std::string audio = "input " + format::deviceName(m_audioPrefs.inputDevice) + ", output " +
                        format::deviceName(m_audioPrefs.outputDevice) +
                        (m_audioPrefs.speakers ? ", speakers" : ", headphones") + ", echo cancellation " +
                        echoWord(m_audioPrefs.echo);
    // The bracket tells whether the canceller can run, and appears just while it is enabled.
    // "automatic" with no bracket therefore means that it isn't enabled at the moment.
    if (m_echo->enabled.load())
        audio += m_echo->available() ? " (running)" : " (unavailable)";
    audio += std::string(", spatial ") + (m_audioPrefs.spatial ? "on" : "off") + ", hangout volume " +
             format::percentText(m_audioPrefs.volume);
    out.emplace_back("audio", audio);
    if (const auto device = stage().deviceStats())
        out.emplace_back("output device",
                         fmt::format("{}, {} Hz, period {} x {}, clock {:+.0f} ppm over {:.0f} s",
                                     device->backend, device->sampleRate, device->periodFrames,
                                     device->periods, device->driftPpm, device->seconds));
    std::string voices;
    // The underrun pair is frames first, then the gaps they fell in: 480 frames missing over two
    // gaps reads "underrun 480 in 2".
    for (const auto& [identity, s] : stage().voiceStats())
        voices += fmt::format(
            "{} underrun {} in {}, flushes {}, lead {} ms (steered to {} ms), rate {:+} ppm\n",
            shortId(identity), s.underrunFrames, s.underruns, s.flushes, s.leadMs, s.markMs, s.driftPpm);
    if (!voices.empty())
        out.emplace_back("voices", voices);
    return out;
}

// The time is noted first because tick() measures its 30 seconds from it. Identities go into the
// log whole here, while diagnostics() cuts them to twelve characters.
void HangoutSession::reportStatistics(TimePoint at) {
    m_lastStatsAt = at;
    for (const auto& [identity, s] : stage().voiceStats())
        spdlog::info(
            "hangout: voice {} pushed {} frames, dropped {}, underrun {} in {} gaps, flushes {}, lead {} ms "
            "(steered to {} ms), rate {:+} ppm, peak {:.2f}",
            identity, s.pushed, s.dropped, s.underrunFrames, s.underruns, s.flushes, s.leadMs, s.markMs,
            s.driftPpm, s.peak);
    if (const auto device = stage().deviceStats()) {
        spdlog::info("stage: device clock {:+.0f} ppm over {:.0f} s, largest request {} frames",
                     device->driftPpm, device->seconds, device->maxRequest);
        if (device->queueMs > 0)
            spdlog::info("stage: {} ms waiting on the sound server, raised {} times after it ran dry",
                         device->queueMs, device->queueRaises);
    }
    // The count is a running total and the log wants the growth: with 120 reported before and 150
    // now, the line says 30 and 150 is kept for next time. An unchanged total logs nothing. join()
    // sets the reported figure back to 0.
    const auto clipped = stage().clipCount();
    if (clipped != m_reportedClipped) {
        spdlog::info("hangout: output clipped {} samples since the last report", clipped - m_reportedClipped);
        m_reportedClipped = clipped;
    }
}

void HangoutSession::watchSources() {
    const auto report = m_send->refresh();
    for (const auto& [name, text] : report.failed)
        announce(name + " " + text);
    for (const auto& name : report.stopped)
        announce(name + " stopped sending");
    for (const auto& name : report.restarted)
        announce(name + " is sending");
    // An opened source gets no sentence here but still counts as a change, so the mute is applied
    // to the new set of sources. A refresh that brings nothing new emits nothing, which matters
    // because tick() calls this on each pass while sending is active.
    if (!report.opened.empty() || !report.failed.empty() || !report.stopped.empty() ||
        !report.restarted.empty()) {
        applyMute();
        changed.emit();
    }
}

// tick() runs this at most once in five seconds, measured from m_lastHealthAt, and just while
// sending is active.
void HangoutSession::checkHealth(TimePoint at) {
    m_lastHealthAt = at;
    const auto report = m_send->checkHealth();
    for (const auto& name : report.sending)
        announce(name + " is sending");
    for (const auto& name : report.stopped)
        announce(name + " stopped sending");
    if (!report.sending.empty() || !report.stopped.empty()) {
        applyMute();
        changed.emit();
    }
}

} // namespace sonvela::hangout
