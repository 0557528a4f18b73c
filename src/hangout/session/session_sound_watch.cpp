// The tick's watch on the room's incoming sound: when nothing comes from anyone who should be heard
// for a few seconds (the media server stopped), the member hears so, nobody shows as speaking, and
// the member hears when sound is back.

#include "hangout/session/hangout_session.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace sonvela::hangout {
namespace {

constexpr auto kSoundGap = std::chrono::seconds(4);
constexpr const char* kSoundStopped = "The hangout's sound stopped; reconnecting\u2026";
constexpr const char* kSoundBack = "The hangout's sound is back.";

} // namespace

void HangoutSession::forgetSoundWatch() {
    m_soundSeen.clear();
    m_lastSoundAt = {};
    m_soundExpected = false;
    m_soundStopped = false;
    m_reconnectedPending = false;
}

bool HangoutSession::someoneToHear() const {
    return std::any_of(m_people.begin(), m_people.end(), [](const auto& entry) {
        const auto& record = entry.second;
        return !record.isMe && record.present && !record.muted;
    });
}

void HangoutSession::watchSound(TimePoint at) {
    if (m_state != HangoutState::Connected || !m_room || !m_room->carriesMedia()) {
        forgetSoundWatch();
        return;
    }
    // A voice's frames keep coming while its sender is silent (comfort noise); they stop, or turn to
    // digital silence, only when nothing arrives. Someone muted sends nothing, so only those unmuted
    // are waited for.
    bool expected = false;
    bool heard = false;
    for (const auto& [identity, record] : m_people) {
        if (record.isMe || !record.present)
            continue;
        const auto voice = stage().voice(identity);
        if (!voice)
            continue;
        const auto frames = voice->soundFrames.load(std::memory_order_relaxed);
        auto& seen = m_soundSeen[identity];
        if (frames != seen) {
            seen = frames;
            m_lastSoundAt = at;
            heard = true;
        }
        expected = expected || !record.muted;
    }
    // A rejoin's room is back once sound comes from it, or once nobody is left to be heard (all
    // muted, or gone); until then the watch below may say that the sound stopped.
    if (m_reconnectedPending && (heard || !someoneToHear())) {
        m_reconnectedPending = false;
        m_soundStopped = false;
        m_soundExpected = expected;
        m_lastSoundAt = at;
        spdlog::info("hangout: the rejoined room's sound has come");
        announce("Reconnected");
        changed.emit();
        return;
    }
    // The wait counts from when someone first is to be heard.
    if (expected && !m_soundExpected && !m_soundStopped)
        m_lastSoundAt = at;
    m_soundExpected = expected;
    const bool gone = expected && at - m_lastSoundAt >= kSoundGap;
    if (gone && !m_soundStopped) {
        m_soundStopped = true;
        spdlog::warn("hangout: no sound has come for {} s", kSoundGap.count());
        for (auto& [identity, record] : m_people)
            record.speaking = false;
        announce(kSoundStopped);
        changed.emit();
    } else if (m_soundStopped && at - m_lastSoundAt < kSoundGap) {
        m_soundStopped = false;
        spdlog::info("hangout: sound is back");
        announce(kSoundBack);
        changed.emit();
    }
}

} // namespace sonvela::hangout
