// The echo canceller over a recording fake module (what reaches the module, when, and what a throw
// does), then over the real module: a delayed copy of the far end comes out clearly quieter, and the
// member's own voice keeps most of its level while the far end talks over it.
#include "hangout/echo_canceller.h"

#include "hangout/pcm.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace sonvela::hangout {
namespace {

struct Recorded {
    std::vector<std::vector<int16_t>> reverse;
    std::vector<int> delays;
    std::vector<std::vector<int16_t>> near;
    std::vector<std::string> order;
    int created = 0;
    bool throwOnReverse = false;
    bool throwOnCreate = false;
};

class RecordingModule final : public EchoModule {
public:
    explicit RecordingModule(Recorded& r) : m_r(r) {}
    void processReverseStream(const int16_t* s, size_t frames) override {
        if (m_r.throwOnReverse)
            throw std::runtime_error("reverse broke");
        m_r.order.push_back("reverse");
        m_r.reverse.emplace_back(s, s + frames);
    }
    void setStreamDelayMs(int d) override {
        m_r.order.push_back("delay");
        m_r.delays.push_back(d);
    }
    void processStream(int16_t* s, size_t frames) override {
        m_r.order.push_back("near");
        m_r.near.emplace_back(s, s + frames);
        for (size_t i = 0; i < frames; ++i)
            s[i] = int16_t(s[i] / 2);
    }

private:
    Recorded& m_r;
};

class EchoCancellerTest : public ::testing::Test {
protected:
    EchoCanceller::ModuleFactory factory() {
        return [this]() -> std::unique_ptr<EchoModule> {
            ++rec.created;
            if (rec.throwOnCreate)
                throw std::runtime_error("no module today");
            return std::make_unique<RecordingModule>(rec);
        };
    }
    static void far(EchoCanceller& ec, uint32_t frames, float left, float right) {
        std::vector<float> block;
        for (uint32_t i = 0; i < frames; ++i) {
            block.push_back(left);
            block.push_back(right);
        }
        EchoCanceller::onOutput(block.data(), frames, 2, &ec);
    }
    Recorded rec;
};

TEST_F(EchoCancellerTest, OffLeavesTheMicrophoneBitExactWhileTheFarEndIsStillFed) {
    EchoCanceller ec(factory());
    ASSERT_TRUE(ec.setup());
    far(ec, 480, 0.5f, 0.5f);
    std::vector<short> mic(480);
    for (size_t i = 0; i < mic.size(); ++i)
        mic[i] = short(int(i * 977) % 65535 - 32767);
    const auto before = mic;
    ec.processNear(mic.data(), 480);
    EXPECT_EQ(mic, before);
    ASSERT_EQ(rec.reverse.size(), 1u);
    EXPECT_EQ(rec.reverse[0][0], 16384);
    EXPECT_TRUE(rec.near.empty());

    ec.enabled.store(true);
    far(ec, 480, 0.25f, 0.25f);
    ec.processNear(mic.data(), 480);
    EXPECT_EQ(rec.order, (std::vector<std::string>{"reverse", "reverse", "delay", "near"}));
    EXPECT_EQ(rec.delays, std::vector<int>{40});
    EXPECT_EQ(rec.near[0], std::vector<int16_t>(before.begin(), before.end()));
    EXPECT_EQ(mic[1], short(before[1] / 2));

    // A chunk of another size is not cleaned, though the far end still runs.
    std::vector<short> odd(240, 1000);
    far(ec, 480, 0.1f, 0.1f);
    ec.processNear(odd.data(), 240);
    EXPECT_EQ(odd[0], 1000);
    EXPECT_EQ(rec.reverse.size(), 3u);
}

TEST_F(EchoCancellerTest, FarBlocksAreMixedToMonoAndConverted) {
    EchoCanceller ec(factory());
    ec.setup();
    const struct {
        float left, right;
        int16_t want;
    } cases[] = {{0.5f, -0.5f, 0},
                 {1.5f, 1.5f, 32767},
                 {-1.5f, -1.5f, -32767},
                 {0.5f, 0.5f, 16384},
                 {0.2f, 0.6f, 13107}};
    for (auto c : cases) {
        rec.reverse.clear();
        far(ec, 480, c.left, c.right);
        std::vector<short> mic(480, 0);
        ec.processNear(mic.data(), 480);
        ASSERT_EQ(rec.reverse.size(), 1u);
        EXPECT_EQ(rec.reverse[0][479], c.want) << c.left << ", " << c.right;
    }
    // No channels: ignored.
    float one = 0.5f;
    EchoCanceller::onOutput(&one, 1, 0, &ec);
    rec.reverse.clear();
    std::vector<short> mic(480, 0);
    ec.processNear(mic.data(), 480);
    EXPECT_TRUE(rec.reverse.empty());
}

TEST_F(EchoCancellerTest, OnlyTheNewest20MsOfABacklogAreProcessed) {
    const struct {
        uint32_t buffered;
        size_t chunks;
    } cases[] = {{479, 0}, {480, 1}, {960, 2}, {1439, 2}, {48000, 2}, {60000, 2}};
    for (auto c : cases) {
        rec.reverse.clear();
        EchoCanceller ec(factory());
        ec.setup();
        for (uint32_t i = 0; i < c.buffered; i += 480)
            far(ec, std::min<uint32_t>(480, c.buffered - i), float(i / 480 % 100) / 100.0f,
                float(i / 480 % 100) / 100.0f);
        std::vector<short> mic(480, 0);
        ec.processNear(mic.data(), 480);
        EXPECT_EQ(rec.reverse.size(), c.chunks) << c.buffered;
    }
    EchoCanceller ec(factory());
    ec.setup();
    // The newest far audio is what reaches the module.
    rec.reverse.clear();
    far(ec, 480, 0.1f, 0.1f);
    far(ec, 480, 0.2f, 0.2f);
    far(ec, 480, 0.3f, 0.3f);
    std::vector<short> mic(480, 0);
    ec.processNear(mic.data(), 480);
    ASSERT_EQ(rec.reverse.size(), 2u);
    EXPECT_EQ(rec.reverse[0][0], toPcm16(0.2f));
    EXPECT_EQ(rec.reverse[1][0], toPcm16(0.3f));
}

// Across a pause of the microphone the module never gets far audio from before it, not even what
// the stage played just before the pause and the pump had not taken yet: the first chunks after it
// are cleaned against what plays then.
TEST_F(EchoCancellerTest, FarAudioFromBeforeAPauseIsNeverTheReferenceAfterIt) {
    EchoCanceller ec(factory());
    ASSERT_TRUE(ec.setup());
    ec.enabled.store(true);
    far(ec, 480, 0.1f, 0.1f);
    std::vector<short> mic(480, 100);
    ec.processNear(mic.data(), 480);
    ASSERT_EQ(rec.reverse.size(), 1u);

    far(ec, 720, 0.2f, 0.2f); // not yet taken when the pause comes
    ec.setPaused(true);
    far(ec, 48000, 0.3f, 0.3f); // plays while paused
    ec.setPaused(false);
    far(ec, 480, 0.4f, 0.4f);
    rec.reverse.clear();
    ec.processNear(mic.data(), 480);
    ASSERT_EQ(rec.reverse.size(), 1u);
    EXPECT_EQ(rec.reverse[0], std::vector<int16_t>(480, toPcm16(0.4f)));
    far(ec, 480, 0.5f, 0.5f);
    ec.processNear(mic.data(), 480);
    ASSERT_EQ(rec.reverse.size(), 2u);
    EXPECT_EQ(rec.reverse[1], std::vector<int16_t>(480, toPcm16(0.5f))) << "after it, as before";
}

TEST_F(EchoCancellerTest, AThrowStopsCancellationForGood) {
    sonvela::test::LogCapture log;
    EchoCanceller ec(factory());
    ec.enabled.store(true);
    ASSERT_TRUE(ec.setup());
    EXPECT_TRUE(ec.setup());
    EXPECT_EQ(rec.created, 1);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[info] echo: WebRTC audio processing ready"), 1);

    rec.throwOnReverse = true;
    far(ec, 480, 0.5f, 0.5f);
    std::vector<short> mic(480, 1234);
    ec.processNear(mic.data(), 480);
    EXPECT_EQ(mic[0], 1234);
    EXPECT_FALSE(ec.available());
    EXPECT_TRUE(ec.enabled.load());
    EXPECT_TRUE(log.contains("echo: cancellation stopped: reverse broke"));

    rec.throwOnReverse = false;
    EXPECT_FALSE(ec.setup());
    far(ec, 480, 0.5f, 0.5f);
    ec.processNear(mic.data(), 480);
    EXPECT_TRUE(rec.near.empty());
    EXPECT_EQ(mic[0], 1234);
}

TEST_F(EchoCancellerTest, AModuleThatCannotBeMadeIsTriedAgainAtTheNextSetup) {
    sonvela::test::LogCapture log;
    rec.throwOnCreate = true;
    EchoCanceller ec(factory());
    EXPECT_FALSE(ec.setup());
    EXPECT_TRUE(log.contains("echo: WebRTC audio processing unavailable: no module today"));
    std::vector<short> mic(480, 7);
    ec.enabled.store(true);
    ec.processNear(mic.data(), 480);
    EXPECT_EQ(mic[0], 7);
    rec.throwOnCreate = false;
    EXPECT_TRUE(ec.setup());
    EXPECT_EQ(rec.created, 2);
}

// Speakers in a room: what is played comes back into the microphone 40 ms later at half level.
class SpeakerEcho {
public:
    explicit SpeakerEcho(EchoCanceller& ec) : m_ec(ec), m_history(kDelay + kBlock, 0.0f) {}
    static constexpr uint32_t kBlock = 480;
    /// Plays a block of the far end (mono) and returns the echo the microphone hears with it.
    std::vector<float> play(const std::vector<float>& far) {
        std::vector<float> stereo(2 * kBlock);
        for (uint32_t i = 0; i < kBlock; ++i)
            stereo[2 * i] = stereo[2 * i + 1] = far[i];
        m_history.erase(m_history.begin(), m_history.begin() + kBlock);
        m_history.insert(m_history.end(), far.begin(), far.end());
        EchoCanceller::onOutput(stereo.data(), kBlock, 2, &m_ec);
        std::vector<float> echo(kBlock);
        for (uint32_t i = 0; i < kBlock; ++i)
            echo[i] = 0.5f * m_history[i];
        return echo;
    }

private:
    static constexpr uint32_t kDelay = 40 * 48;
    EchoCanceller& m_ec;
    std::vector<float> m_history;
};

double energy(const std::vector<short>& block) {
    double sum = 0;
    for (short s : block)
        sum += double(s) * s;
    return sum;
}

TEST(EchoCancellerReal, ADelayedCopyOfTheFarEndComesOutQuieter) {
    EchoCanceller ec;
    ASSERT_TRUE(ec.setup());
    ec.enabled.store(true);
    SpeakerEcho room(ec);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    double inEnergy = 0, outEnergy = 0;
    const int chunks = 1500; // 15 s; the last 5 s are measured
    for (int c = 0; c < chunks; ++c) {
        std::vector<float> far(SpeakerEcho::kBlock);
        for (float& x : far)
            x = noise(rng);
        const auto echo = room.play(far);
        std::vector<short> mic(SpeakerEcho::kBlock);
        for (uint32_t i = 0; i < SpeakerEcho::kBlock; ++i)
            mic[i] = toPcm16(echo[i]);
        const double in = energy(mic);
        ec.processNear(mic.data(), mic.size());
        if (c >= chunks - 500) {
            inEnergy += in;
            outEnergy += energy(mic);
        }
    }
    ASSERT_TRUE(ec.available());
    const double reductionDb = 10.0 * std::log10(inEnergy / std::max(outEnergy, 1.0));
    EXPECT_GT(reductionDb, 6.0);
    RecordProperty("reduction_db", std::to_string(reductionDb));
    std::printf("echo reduced by %.1f dB\n", reductionDb);
}

// The level of 700 Hz in one block, in dB of full scale.
double level700(const std::vector<short>& s) {
    const double w = 2.0 * 3.14159265358979 * 700.0 / 48000.0;
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        re += s[i] * std::cos(w * double(i));
        im -= s[i] * std::sin(w * double(i));
    }
    return 20.0 * std::log10(std::max(2.0 * std::sqrt(re * re + im * im) / double(s.size()) / 32768.0, 1e-9));
}

// On speakers the far end comes back into the microphone; when both talk at once the member's own
// voice (a 700 Hz tone here) must still go out, not be taken for echo, while the echo alone is cut.
TEST(EchoCancellerReal, TheMembersOwnVoiceKeepsItsLevelWhileTheFarEndTalksOverIt) {
    EchoCanceller ec;
    ASSERT_TRUE(ec.setup());
    ec.enabled.store(true);
    SpeakerEcho room(ec);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const int chunks = 2000; // the far end alone for 8 s, then both for 12 s; the last 10 s measured
    const float nearPeak = float(std::pow(10.0, -12.0 / 20.0));
    double echoIn = 0, echoOut = 0, voiceIn = 0, voiceOut = 0;
    int voiceBlocks = 0;
    uint64_t t = 0;
    for (int c = 0; c < chunks; ++c) {
        // The far end like speech: noise under a syllable rhythm.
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
            voiceIn += level700(voice);
            voiceOut += level700(mic);
            ++voiceBlocks;
        }
    }
    ASSERT_TRUE(ec.available());
    const double ducked = (voiceIn - voiceOut) / voiceBlocks;
    const double echoDown = 10.0 * std::log10(echoIn / std::max(echoOut, 1.0));
    std::printf("both talking: the member's voice %.1f dB down; the echo alone %.1f dB down\n", ducked,
                echoDown);
    EXPECT_LT(ducked, 7.0);
    EXPECT_GT(echoDown, 20.0);
}

} // namespace
} // namespace sonvela::hangout
