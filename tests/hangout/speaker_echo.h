#pragma once
// Speakers in a room for the echo canceller's tests: what the stage plays comes back into the
// microphone after a delay at a fixed level, and the two measures the canceller answers to: how
// far the echo alone comes down, and how much of the member's own voice is lost while the far end
// talks over it.

#include "hangout/echo_canceller.h"
#include "hangout/pcm.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace sonvela::test {

using hangout::EchoCanceller;
using hangout::toPcm16;

class SpeakerEcho {
public:
    static constexpr uint32_t kBlock = 480;
    static constexpr uint32_t kMaxDelay = 500 * 48;

    SpeakerEcho(EchoCanceller& ec, int delayMs = 40, float gain = 0.5f)
        : m_ec(ec), m_gain(gain), m_history(kMaxDelay + kBlock, 0.0f) {
        setDelayMs(delayMs);
    }

    /// The way from the speakers back to the microphone changes (a device reopened, say).
    void setDelayMs(int delayMs) { m_delay = std::min(uint32_t(delayMs) * 48, kMaxDelay); }

    /// Plays a block of the far end (mono) and returns the echo the microphone hears with it.
    std::vector<float> play(const std::vector<float>& far) {
        std::vector<float> stereo(2 * kBlock);
        for (uint32_t i = 0; i < kBlock; ++i)
            stereo[2 * i] = stereo[2 * i + 1] = far[i];
        m_history.erase(m_history.begin(), m_history.begin() + kBlock);
        m_history.insert(m_history.end(), far.begin(), far.end());
        EchoCanceller::onOutput(stereo.data(), kBlock, 2, &m_ec);
        std::vector<float> echo(kBlock);
        const size_t from = m_history.size() - kBlock - m_delay;
        for (uint32_t i = 0; i < kBlock; ++i)
            echo[i] = m_gain * m_history[from + i];
        return echo;
    }

private:
    EchoCanceller& m_ec;
    uint32_t m_delay = 0;
    float m_gain;
    std::vector<float> m_history;
};

inline double energy(const std::vector<short>& block) {
    double sum = 0;
    for (short s : block)
        sum += double(s) * s;
    return sum;
}

// The level of 700 Hz in one block, in dB of full scale.
inline double level700(const std::vector<short>& s) {
    const double w = 2.0 * 3.14159265358979 * 700.0 / 48000.0;
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        re += s[i] * std::cos(w * double(i));
        im -= s[i] * std::sin(w * double(i));
    }
    return 20.0 * std::log10(std::max(2.0 * std::sqrt(re * re + im * im) / double(s.size()) / 32768.0, 1e-9));
}

/// Plays a block of noise on the far end; what the microphone hears of it.
inline std::vector<short> noiseEcho(SpeakerEcho& room, std::mt19937& rng,
                                    std::normal_distribution<float>& noise) {
    std::vector<float> far(SpeakerEcho::kBlock);
    for (float& x : far)
        x = noise(rng);
    const auto echo = room.play(far);
    std::vector<short> mic(SpeakerEcho::kBlock);
    for (uint32_t i = 0; i < SpeakerEcho::kBlock; ++i)
        mic[i] = toPcm16(echo[i]);
    return mic;
}

/// White noise on the far end for 15 s; how far its echo comes down over the last 5 s, in dB.
inline double echoReductionDb(EchoCanceller& ec) {
    SpeakerEcho room(ec);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    double inEnergy = 0, outEnergy = 0;
    const int chunks = 1500;
    for (int c = 0; c < chunks; ++c) {
        auto mic = noiseEcho(room, rng, noise);
        const double in = energy(mic);
        ec.processNear(mic.data(), mic.size());
        if (c >= chunks - 500) {
            inEnergy += in;
            outEnergy += energy(mic);
        }
    }
    return 10.0 * std::log10(inEnergy / std::max(outEnergy, 1.0));
}

/// Noise on the far end, its echo 40 ms late for 10 s, then `toMs` late for 10 s: how far the echo
/// comes down in each second after the move, in dB.
inline std::vector<double> echoAfterAMoveDb(EchoCanceller& ec, int toMs) {
    SpeakerEcho room(ec);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<double> seconds;
    double inEnergy = 0, outEnergy = 0;
    for (int c = 0; c < 2000; ++c) {
        if (c == 1000)
            room.setDelayMs(toMs);
        auto mic = noiseEcho(room, rng, noise);
        inEnergy += energy(mic);
        ec.processNear(mic.data(), mic.size());
        outEnergy += energy(mic);
        if (c % 100 == 99) {
            if (c >= 1000)
                seconds.push_back(10.0 * std::log10(inEnergy / std::max(outEnergy, 1.0)));
            inEnergy = outEnergy = 0;
        }
    }
    return seconds;
}

struct DoubleTalk {
    double voiceDownDb = 0;       ///< the member's voice lost while both talk, on average
    double worstSecondDownDb = 0; ///< the same over the worst second
    double echoDownDb = 0;        ///< the echo alone, before the member talks
};

/// The far end like speech (noise under a syllable rhythm) alone for 8 s, then the member's voice
/// (a 700 Hz tone at -12 dBFS) with it for 12 s; the last 10 s of both are measured.
inline DoubleTalk doubleTalk(EchoCanceller& ec, int delayMs = 40, float echoGain = 0.5f) {
    SpeakerEcho room(ec, delayMs, echoGain);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const int chunks = 2000;
    const float nearPeak = float(std::pow(10.0, -12.0 / 20.0));
    double echoIn = 0, echoOut = 0, voiceDown = 0, secondDown = 0;
    int voiceBlocks = 0;
    DoubleTalk result;
    uint64_t t = 0;
    for (int c = 0; c < chunks; ++c) {
        std::vector<float> far(SpeakerEcho::kBlock);
        for (uint32_t i = 0; i < SpeakerEcho::kBlock; ++i) {
            const double syllables =
                0.5 + 0.5 * std::sin(2.0 * 3.14159265358979 * 4.0 * double(t + i) / 48000.0);
            far[i] = float(0.25 * syllables * noise(rng));
        }
        const auto echo = room.play(far);
        const bool both = c >= 800;
        std::vector<short> mic(SpeakerEcho::kBlock), voice(SpeakerEcho::kBlock);
        for (uint32_t i = 0; i < SpeakerEcho::kBlock; ++i, ++t) {
            const float own =
                both ? nearPeak * float(std::sin(2.0 * 3.14159265358979 * 700.0 * double(t) / 48000.0))
                     : 0.0f;
            voice[i] = toPcm16(own);
            mic[i] = toPcm16(echo[i] + own);
        }
        const double in = energy(mic);
        ec.processNear(mic.data(), mic.size());
        if (!both && c >= 500) {
            echoIn += in;
            echoOut += energy(mic);
        }
        if (both && c >= 1000) {
            const double down = level700(voice) - level700(mic);
            voiceDown += down;
            secondDown += down;
            ++voiceBlocks;
            if (voiceBlocks % 100 == 0) {
                result.worstSecondDownDb = std::max(result.worstSecondDownDb, secondDown / 100.0);
                secondDown = 0;
            }
        }
    }
    result.voiceDownDb = voiceDown / std::max(voiceBlocks, 1);
    result.echoDownDb = 10.0 * std::log10(echoIn / std::max(echoOut, 1.0));
    return result;
}

} // namespace sonvela::test
