// The lead a pushed voice keeps in hand: it follows how late its frames come and how much the
// device takes at once, grows at once, lets go slowly, and stays within its bound. Arrival times
// are the test's own; no real time passes.
#include "purlbeam/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace purlbeam::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kMsNs = 1000000;
constexpr uint32_t kPush = 480;
// What an on-time feed read 10 ms at a time keeps: a push, a read and 2 ms.
constexpr double kSteadyMs = 22;

// A voice fed 10 ms pushes and read by a device, both on the test's clock. The feed's n-th push
// comes `late(n)` ms after its time (never before the push ahead of it); the device asks for 10 ms
// every 10 ms, or for 20 ms every 20 ms while `doubleReads(ms)`.
struct Feed {
    std::unique_ptr<PbVoiceRing> ring = voiceRingCreate(kRate, 1, 100, 20);
    std::atomic<float> sharedIntegral{0};
    std::atomic<uint32_t> sharedEpoch{0};
    std::vector<float> chunk = std::vector<float>(kPush, 0.25f);
    // What the feed carries: a flat level, a 1 kHz tone, noise, or a talker (noise for 300 ms, then
    // 200 ms of silence).
    enum class Sound { Flat, Tone, Noise, Talker } sound = Sound::Flat;
    uint32_t noise = 1;
    // How far from the drift's rate the reads that played only sound went, in ppm.
    double loudOffPpm = 0;
    // The quietest 5 ms of what was played, as a share of the sound's level.
    double quietestShare = 1e9;
    std::vector<float> played;

    const float* nextChunk() {
        if (sound == Sound::Flat)
            return chunk.data();
        for (uint32_t i = 0; i < kPush; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const float random = float(int32_t(noise)) / 2147483648.0f * 0.25f;
            const double t = double(uint64_t(pushes) * kPush + i) / kRate;
            chunk[i] =
                sound == Sound::Tone ? 0.25f * float(std::sin(2 * 3.14159265358979 * 1000 * t)) : random;
        }
        if (sound == Sound::Talker && pushes % 50 >= 30)
            std::fill(chunk.begin(), chunk.end(), 0.0f);
        return chunk.data();
    }
    std::vector<float> out = std::vector<float>(2 * 960);
    uint64_t nextPush = 0, lastArrival = 0, nextRead = 40 * kMsNs;
    int pushes = 0;
    // What the reads saw from `watchFromMs` on: the lead in hand before each read against the mark,
    // averaged a second at a time, and the read rate.
    uint64_t watchFromMs = UINT64_MAX;
    double bucketOff = 0, lowestOffMs = 1e9, ppmSum = 0;
    int bucketReads = 0, watchedReads = 0;

    template <class Late, class Double> void run(uint64_t untilMs, Late late, Double doubleReads) {
        while (std::min(nextRead, nextPush) < untilMs * kMsNs) {
            if (nextPush <= nextRead) {
                voiceRingPush(*ring, nextChunk(), kPush, nextPush);
                lastArrival = nextPush;
                ++pushes;
                nextPush =
                    std::max(lastArrival, uint64_t(pushes) * 10 * kMsNs + uint64_t(late(pushes)) * kMsNs);
            } else {
                const bool twice = doubleReads(nextRead / kMsNs);
                const uint32_t n = twice ? 960 : 480;
                if (nextRead >= watchFromMs * kMsNs)
                    watch();
                const double from = ring->readPosition + ring->fraction;
                voiceRingRead(*ring, out.data(), n, 0, sharedIntegral, sharedEpoch);
                const double moved = double((ring->readPosition - uint32_t(from)) & (ring->capacity - 1)) +
                                     ring->fraction - (from - uint32_t(from));
                if (std::all_of(out.begin(), out.begin() + n, [](float x) { return x != 0.0f; }))
                    loudOffPpm = std::max(loudOffPpm, std::fabs(moved / n - double(ring->rate.load())) * 1e6);
                if (nextRead >= watchFromMs * kMsNs)
                    for (uint32_t i = 0; i < n; i += 240) {
                        double power = 0;
                        for (uint32_t k = i; k < i + 240; ++k)
                            power += double(out[k]) * out[k];
                        quietestShare =
                            std::min(quietestShare, std::sqrt(power / 240) / (0.25 / std::sqrt(2.0)));
                    }
                nextRead += twice ? 20 * kMsNs : 10 * kMsNs;
            }
        }
    }
    void runSteady(uint64_t untilMs) {
        run(
            untilMs, [](int) { return 0; }, [](uint64_t) { return false; });
    }
    void watch() {
        bucketOff += double(voiceRingLevel(*ring, ring->readPosition)) - double(ring->mark.load());
        ppmSum += (double(ring->rate.load()) - 1.0) * 1e6;
        ++watchedReads;
        if (++bucketReads == 100) {
            lowestOffMs = std::min(lowestOffMs, bucketOff / bucketReads * 1000.0 / kRate);
            bucketOff = 0;
            bucketReads = 0;
        }
    }
    double meanPpm() const { return watchedReads ? ppmSum / watchedReads : 0; }
    double markMs() const { return ring->mark.load() * 1000.0 / kRate; }
    double offMarkMs() const {
        return (double(ring->smoothedLevel) - double(ring->mark.load())) * 1000.0 / kRate;
    }
    int underruns() const { return ring->underruns.load(); }
};

// Every seventh push late by up to 12 ms, the rest on time: the jitter of a busy desktop.
int busyLate(int n) {
    return n % 7 == 0 ? 4 + (n * 37) % 9 : 0;
}

TEST(VoiceLead, FollowsWhatTheFeedAndTheDeviceNeed) {
    struct Case {
        const char* name;
        int (*late)(int);
        bool (*doubles)(uint64_t);
        double leastMs, mostMs;
    };
    const Case cases[] = {
        {"on time, 10 ms reads: a push, a read and the guard", [](int) { return 0; },
         [](uint64_t) { return false; }, kSteadyMs, kSteadyMs},
        {"on time, 20 ms reads a second ago", [](int) { return 0; },
         [](uint64_t ms) { return (ms / 1000) % 2 == 1; }, 31, 32},
        {"late by up to 12 ms, 10 ms reads", busyLate, [](uint64_t) { return false; }, 33, 35},
        {"late by 80 ms once: bounded 20 ms over the low mark", [](int n) { return n == 300 ? 80 : 0; },
         [](uint64_t) { return false; }, 40, 40},
    };
    for (const auto& c : cases) {
        Feed feed;
        feed.run(5000, c.late, c.doubles);
        EXPECT_GE(feed.markMs(), c.leastMs) << c.name;
        EXPECT_LE(feed.markMs(), c.mostMs) << c.name;
    }
}

TEST(VoiceLead, AJitteryFeedRunsDryOnlyUntilTheLeadHasGrown) {
    // Late pushes and the device's double requests together: what ran the old fixed 20 ms lead dry.
    const auto doubles = [](uint64_t ms) { return (ms / 3000) % 2 == 1; };
    Feed fixed;
    fixed.ring->maxMark = fixed.ring->lowMark;
    fixed.run(60000, busyLate, doubles);
    Feed adapting;
    // The first double request comes at 3 s.
    adapting.run(4000, busyLate, doubles);
    const int early = adapting.underruns();
    adapting.run(60000, busyLate, doubles);
    EXPECT_GT(fixed.underruns(), 20) << "the feed doesn't test the lead";
    EXPECT_LE(early, 2);
    EXPECT_EQ(adapting.underruns(), early) << "ran dry after the first four seconds";
    EXPECT_LE(adapting.markMs(), 40);
}

TEST(VoiceLead, LetsGoSlowlyOnceTheFeedSettles) {
    Feed feed;
    feed.run(
        3000, [](int n) { return n == 200 ? 15 : 0; }, [](uint64_t) { return false; });
    const double grown = feed.markMs();
    EXPECT_GE(grown, 30);
    feed.runSteady(13000);
    // Half a millisecond a second.
    EXPECT_NEAR(feed.markMs(), grown - 5.0, 1.0);
    feed.runSteady(60000);
    EXPECT_EQ(feed.markMs(), kSteadyMs);
    EXPECT_EQ(feed.underruns(), 0);
}

TEST(VoiceLead, ADriftingSenderClockIsNotJitter) {
    // A sender 500 ppm slow: each push 5 us later than the one before, 150 ms over five minutes.
    Feed feed;
    feed.run(
        300000, [](int n) { return int(uint64_t(n) * 5 / 1000); }, [](uint64_t) { return false; });
    EXPECT_LE(feed.markMs(), kSteadyMs + 2);
}

TEST(VoiceLead, AStallRunsItDryOnceAndTheLeadThenInHandCoversTheNext) {
    struct Case {
        const char* name;
        bool adapting;
        int second;
    };
    for (const auto& c : {Case{"adapting", true, 0}, Case{"pinned to the low mark", false, 1}}) {
        Feed feed;
        if (!c.adapting)
            feed.ring->maxMark = feed.ring->lowMark;
        feed.runSteady(2000);
        ASSERT_EQ(feed.markMs(), c.adapting ? kSteadyMs : 20) << c.name;
        // The feed stalls for 300 ms and comes back as a burst; five seconds on, for 20 ms.
        feed.run(
            4000, [](int n) { return n == 250 ? 300 : 0; }, [](uint64_t) { return false; });
        EXPECT_EQ(feed.underruns(), 1) << c.name;
        feed.run(
            9000, [](int n) { return n == 750 ? 20 : 0; }, [](uint64_t) { return false; });
        EXPECT_EQ(feed.underruns(), 1 + c.second) << c.name;
    }
}

TEST(VoiceLead, HoldsTheMarkOnceTheLeadItDidNotNeedIsPlayedAway) {
    // Each feed leaves the lead off its mark for a while: the pushes that came before the first read,
    // a late push's raised mark let go, jitter. Once that is played away the lead must stay on the
    // mark and the pitch on the beat: a rate still turned for the past runs the lead dry under it.
    struct Case {
        const char* name;
        int (*late)(int);
    };
    const Case cases[] = {
        {"on time from the start", [](int) { return 0; }},
        {"late by 15 ms once", [](int n) { return n == 200 ? 15 : 0; }},
        {"late by 30 ms once", [](int n) { return n == 1000 ? 30 : 0; }},
        {"late by up to 12 ms", busyLate},
    };
    for (const auto& c : cases) {
        Feed feed;
        feed.watchFromMs = 90000;
        feed.run(300000, c.late, [](uint64_t) { return false; });
        EXPECT_GE(feed.lowestOffMs, -1.5) << c.name;
        EXPECT_NEAR(feed.meanPpm(), 0, 20) << c.name;
        EXPECT_EQ(feed.underruns(), 0) << c.name;
    }
}

TEST(VoiceLead, ComesBackFromAnUnderrunAtTheMarkAndOnPitch) {
    // A stall short of a flush: the pushes it held back come at once, while the voice is silent.
    // Played, they would be delay for the rate to work off, sharp, for half a minute or more.
    for (const int stallMs : {40, 60, 90}) {
        Feed feed;
        feed.runSteady(30000);
        feed.run(
            30100, [stallMs](int n) { return n == 3005 ? stallMs : 0; }, [](uint64_t) { return false; });
        ASSERT_EQ(feed.underruns(), 1) << stallMs;
        const double mark = feed.markMs();
        // The lead before the next read: at the mark, give or take a push.
        EXPECT_LE(voiceRingLevel(*feed.ring, feed.ring->readPosition) * 1000.0 / kRate, mark + 10) << stallMs;
        feed.watchFromMs = 30100;
        feed.runSteady(60000);
        EXPECT_NEAR(feed.meanPpm(), 0, 60) << stallMs;
    }
}

TEST(VoiceLead, FollowsARaisedMarkInPausesOrByWholePeriodsNotByPitch) {
    // A push 10 ms late raises the mark by as much. A talker's lead makes it up in its next pause,
    // and a tone's by jumping back whole periods, within seconds, where the rate's half a
    // millisecond a second would take most of a minute; noise, which no jump matches, is left to
    // the rate. What plays of the sound keeps the drift's rate, and the tone never dips.
    using Sound = Feed::Sound;
    struct Case {
        const char* name;
        Sound sound;
        bool follows;
    };
    const Case cases[] = {
        {"a talker", Sound::Talker, true},
        {"a tone", Sound::Tone, true},
        {"noise", Sound::Noise, false},
    };
    const auto none = [](uint64_t) { return false; };
    const auto lateOnce = [](int n) { return n == 6010 ? 10 : 0; };
    for (const auto& c : cases) {
        Feed feed;
        feed.sound = c.sound;
        feed.runSteady(60000);
        ASSERT_LE(std::fabs(feed.offMarkMs()), 3) << c.name;
        const uint64_t skipped = feed.ring->skipped.load();
        const double mark = feed.markMs();
        feed.run(60150, lateOnce, none);
        EXPECT_GE(feed.markMs(), mark + 8) << c.name;
        if (c.sound != Sound::Talker)
            feed.loudOffPpm = 0;
        feed.watchFromMs = 60150;
        feed.run(64000, lateOnce, none);
        if (c.follows) {
            EXPECT_LE(std::fabs(feed.offMarkMs()), 2.5) << c.name;
        } else {
            EXPECT_LT(feed.offMarkMs(), -3) << c.name;
        }
        EXPECT_EQ(feed.ring->skipped.load(), skipped) << c.name;
        EXPECT_EQ(feed.underruns(), 0) << c.name;
        if (c.sound == Sound::Tone) {
            EXPECT_GT(feed.quietestShare, 0.9) << c.name;
        } else {
            EXPECT_LE(feed.loudOffPpm, 1) << c.name;
        }
        if (c.sound == Sound::Noise) {
            EXPECT_EQ(feed.ring->repeated.load(), 0u) << c.name;
        }
    }
}

} // namespace
} // namespace purlbeam::test
