// The echo canceller over a recording fake module (what reaches the module, when, and what a throw
// does), then over the real module: a delayed copy of the far end comes out clearly quieter, and the
// member's own voice keeps most of its level while the far end talks over it.
#include "hangout/echo_canceller.h"

#include "hangout/pcm.h"
#include "hangout/speaker_echo.h"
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

TEST(EchoCancellerReal, ADelayedCopyOfTheFarEndComesOutQuieter) {
    EchoCanceller ec;
    ASSERT_TRUE(ec.setup());
    ec.enabled.store(true);
    const double reductionDb = test::echoReductionDb(ec);
    ASSERT_TRUE(ec.available());
    EXPECT_GT(reductionDb, 6.0);
    RecordProperty("reduction_db", std::to_string(reductionDb));
    std::printf("echo reduced by %.1f dB\n", reductionDb);
}

// On speakers the far end comes back into the microphone; when both talk at once the member's own
// voice (a 700 Hz tone here) must still go out, not be taken for echo, while the echo alone is cut.
TEST(EchoCancellerReal, TheMembersOwnVoiceKeepsItsLevelWhileTheFarEndTalksOverIt) {
    EchoCanceller ec;
    ASSERT_TRUE(ec.setup());
    ec.enabled.store(true);
    const auto talk = test::doubleTalk(ec);
    ASSERT_TRUE(ec.available());
    std::printf("both talking: the member's voice %.1f dB down; the echo alone %.1f dB down\n",
                talk.voiceDownDb, talk.echoDownDb);
    EXPECT_LT(talk.voiceDownDb, 7.0);
    EXPECT_GT(talk.echoDownDb, 20.0);
}

} // namespace
} // namespace sonvela::hangout
