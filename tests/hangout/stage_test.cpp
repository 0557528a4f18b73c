// The stage on the manual-pull device: the arc, flat and placed voices, volumes, sounds and clips,
// and the HRTF set that comes from the pool after the start.
#include "hangout/stage.h"
#include "purlbeam/engine_fixture.h"
#include "support/test_paths.h"

#include "audio/sound_pack.h"
#include "core/executor.h"
#include "platform/audio/audio_device.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>

namespace sonvela::hangout {
namespace {

// `offset` is the index of the block's first frame in the whole tone, so blocks made with offsets
// 0, 480, 960 join without a jump in phase.
std::vector<float> sine(uint32_t frames, float freq, float amp, uint32_t offset = 0) {
    std::vector<float> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = amp * std::sin(2.0f * 3.14159265f * freq * float(i + offset) / 48000.0f);
    return s;
}

// The samples are interleaved, so the walk starts at `channel` (0 left, 1 right) and steps by two.
// An empty buffer gives 0 instead of a division by zero.
double rms(const std::vector<float>& stereo, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2, ++n)
        sum += double(stereo[i]) * stereo[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Runs a Stage on the manual device, where sound is produced only as a test pulls it, so levels
// and timing don't depend on the machine's clock. The HRTF set is the one thing that arrives from
// another thread.
class StageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        const char* names[] = {"Speakers", "Headset"};
        // Set again before each test. The first name is the one the stage reports when the empty
        // (default) output is chosen.
        sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 2);
    }
    // Also runs after tests that stopped the stage themselves, so a second stop() has to be
    // harmless.
    void TearDown() override { stage.stop(); }

    /// Started, and by default with its HRTF set in.
    void startStage(Stage::OutputTap tap = {}, bool withHrtf = true) {
        // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
        // void return type.
        ASSERT_EQ(stage.start("", tap), std::nullopt);
        // pull() uses this pointer, so a test that stops the stage and wants to pull again has to
        // restart it through here to get the new device.
        device = sv_audio_manual_last_device(SV_AUDIO_PLAYBACK);
        ASSERT_NE(device, nullptr);
        if (withHrtf) {
            // Waiting has to run the UI queue as well: the executor was given that queue's poster
            // to bring results back on.
            ASSERT_TRUE(ui.runUntil([&] { return stage.hrtfReady(); }));
        }
    }
    /// Keeps the pool's one worker busy until the returned promise is kept.
    std::promise<void> occupyThePool() {
        // The executor has a single worker, so one job waiting at the gate holds back whatever is
        // posted after it. If a test leaves early and the promise is destroyed unkept, the shared
        // state becomes ready anyway and wait() returns, so the worker isn't stuck. The future is
        // shared because that makes the lambda copyable.
        std::promise<void> release;
        executor.post([gate = release.get_future().share()] { gate.wait(); });
        return release;
    }
    std::vector<float> pull(uint32_t frames) {
        // Two floats per frame, left then right.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(sv_audio_manual_pull(device, out.data(), frames), SV_AUDIO_OK);
        return out;
    }
    /// Pushes a sine in 10 ms chunks while pulling, and gives the last `keep` frames heard.
    std::vector<float> feed(Voice& voice, float amp, uint32_t chunks = 40, uint32_t keep = 4800) {
        // Each round pushes 480 frames and pulls 480, so the voice neither runs out nor piles up.
        // With the defaults 40 rounds give 19200 frames and the last 4800 (100 ms) are kept, which
        // leaves the priming and the fade-in out of what is measured.
        std::vector<float> heard;
        for (uint32_t c = 0; c < chunks; ++c) {
            auto s = sine(480, 500.0f, amp, c * 480);
            voice.push(s.data(), 480, 1);
            auto block = pull(480);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        if (heard.size() > size_t(keep) * 2)
            heard.erase(heard.begin(), heard.end() - ptrdiff_t(keep) * 2);
        return heard;
    }

    // The order of these members matters: the executor is built on the queue and the stage on the
    // executor, and they are destroyed the other way round, stage first.
    sonvela::test::UiQueue ui;
    Executor executor{ui.poster(), 1};
    // Atomic because the builder below runs on the pool's worker while the test reads the count.
    // It is declared before the stage, so it outlives it.
    std::atomic<int> setsBuilt{0};
    Stage stage{executor, [this](uint32_t rate, PbHrtfSet** set) {
                    ++setsBuilt;
                    return pb_hrtf_set_build(nullptr, rate, set);
                }};
    SvAudioDevice* device = nullptr;
};

// Up to four voices stand 50 degrees apart. Five at that step would reach from -100 to 100, so
// they share the 150 degrees between -75 and 75 instead: 150 / 4 = 37.5.
TEST(StageArc, PositionsForOneToFiveVoices) {
    const struct {
        size_t count;
        std::vector<float> angles;
    } cases[] = {
        {1, {0}},
        {2, {-25, 25}},
        {3, {-50, 0, 50}},
        {4, {-75, -25, 25, 75}},
        {5, {-75, -37.5f, 0, 37.5f, 75}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.count; ++i) {
            const ArcPoint p = arcPoint(i, c.count);
            EXPECT_NEAR(p.angleDegrees, c.angles[i], 1e-4) << c.count << " voices, #" << i;
            // Zero degrees is straight ahead, at negative z, and positive angles go to the right,
            // on a circle of radius 1.5. For -25 degrees that is x = 1.5 * sin(-25) = -0.634 and z
            // = -1.5 * cos(-25) = -1.359.
            const float r = c.angles[i] * 3.1415927f / 180.0f;
            EXPECT_NEAR(p.x, 1.5f * std::sin(r), 1e-5);
            EXPECT_NEAR(p.z, -1.5f * std::cos(r), 1e-5);
        }
    }
    // The worked positions, to three places.
    EXPECT_NEAR(arcPoint(0, 2).x, -0.634f, 5e-4);
    EXPECT_NEAR(arcPoint(0, 2).z, -1.359f, 5e-4);
    EXPECT_NEAR(arcPoint(2, 3).x, 1.149f, 5e-4);
    EXPECT_NEAR(arcPoint(2, 3).z, -0.964f, 5e-4);
    EXPECT_NEAR(arcPoint(3, 4).x, 1.449f, 5e-4);
    EXPECT_NEAR(arcPoint(3, 4).z, -0.388f, 5e-4);
}

TEST_F(StageTest, StartTwiceChangesNothingAndAFailedStartSaysWhy) {
    EXPECT_EQ(stage.deviceStats(), std::nullopt);
    EXPECT_EQ(stage.clipCount(), 0u);
    startStage();
    const auto stats = stage.deviceStats();
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->backend, "manual");
    EXPECT_EQ(stats->sampleRate, 48000u);
    // With no time counted there is nothing to work a drift out from, so it must read 0. Once the
    // clock has moved, the figure isn't checked here.
    if (stats->seconds == 0) {
        EXPECT_EQ(stats->driftPpm, 0.0);
    }
    // A start while started reports success but ignores the device it names: the last device
    // opened is still the default one, whose name is empty.
    EXPECT_EQ(stage.start("Headset", {}), std::nullopt);
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "");
    stage.stop();
    EXPECT_FALSE(stage.started());
    // Armed only after the stop, because a start on a running stage opens nothing and would not
    // meet the failure.
    sv_audio_manual_fail_opens(1);
    test::LogCapture log;
    EXPECT_EQ(stage.start("", {}), std::optional<std::string>(stageStartFailure(PB_ERROR_DEVICE_FAILED)));
    EXPECT_FALSE(stage.started());
    EXPECT_TRUE(log.contains("stage: the engine didn't start (PB_ERROR_DEVICE_FAILED)"))
        << "the engine's code stays in the log";
}

// The member hears a sentence that says what went wrong and what to do, never the engine's code.
TEST(StageStartFailure, EveryEngineCodeIsASentence) {
    // The loop goes one past PB_ERROR_DECODE_FAILED, so a value after the last named code must
    // produce a proper sentence too.
    for (PbResult code = PB_ERROR_INVALID_ARGS; code <= PB_ERROR_DECODE_FAILED + 1; ++code) {
        const auto text = stageStartFailure(code);
        SCOPED_TRACE(text);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind("Couldn't start hangout audio: ", 0), 0u);
        EXPECT_EQ(text.find("PB_"), std::string::npos);
        EXPECT_EQ(text.find('_'), std::string::npos);
        EXPECT_EQ(text.back(), '.');
    }
    EXPECT_NE(stageStartFailure(PB_ERROR_DEVICE_FAILED).find("speakers or headphones"), std::string::npos);
}

TEST_F(StageTest, OutputIsChosenByExactName) {
    test::LogCapture log;
    startStage();
    stage.setOutput("Headset");
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "Headset");
    // Names are compared with their case. A miss opens nothing, so the last device opened is still
    // "Headset".
    stage.setOutput("headset");
    EXPECT_TRUE(log.contains("stage: output \"headset\" not found, keeping the current one"));
    EXPECT_STREQ(sv_audio_manual_device_name(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK)), "Headset");
    stage.setOutput("");
    EXPECT_TRUE(log.contains("stage: playing on \"Speakers\""));
}

TEST_F(StageTest, MonoIntoAFlatVoiceIsEqualInBothEarsAndScaledByBothVolumes) {
    startStage();
    // The gain expected is the person's volume times the stage's, with the stage's held between 0
    // and 1: 1.0 x 1.5 stays at 1.0, and 1.0 x -1.0 is silence. The person's volume may go above
    // 1.
    const struct {
        float person, stageVolume, gain;
    } cases[] = {
        {1.0f, 1.0f, 1.0f},  {2.0f, 1.0f, 2.0f},
        {1.0f, 0.5f, 0.5f},  {1.0f, 1.5f, 1.0f}, // the stage volume is clamped to 1
        {1.0f, -1.0f, 0.0f},
    };
    // The level at gain 1, taken from the first case, is what the others are measured against, so
    // the 1.0 x 1.0 case has to stay first. A sine of amplitude 0.2 has an RMS of about 0.14,
    // hence the floor of 0.1.
    double unit = 0;
    for (const auto& c : cases) {
        stage.setVolume(c.stageVolume);
        auto v = stage.addVoice("mina", false);
        v->volume.store(c.person);
        {
            // A voice's handle and channels are read under its mutex in all these tests. The scope
            // ends before feed(), so no lock is held while pushing.
            std::lock_guard lock(v->mutex);
            ASSERT_NE(v->handle, -1);
            EXPECT_EQ(v->channels, 2u);
        }
        auto heard = feed(*v, 0.2f);
        // Exact equality, not nearness: a flat voice must put the very same sample in both ears.
        for (size_t i = 0; i < heard.size(); i += 2)
            ASSERT_EQ(heard[i], heard[i + 1]) << "frame " << i / 2;
        const double level = rms(heard, 0);
        if (c.gain == 1.0f && unit == 0) {
            unit = level;
            EXPECT_GT(unit, 0.1);
        }
        EXPECT_NEAR(level, unit * c.gain, unit * 0.05) << c.person << " x " << c.stageVolume;
        // addVoice() returns the existing voice for a name it already has, so without this the
        // next case would go on with the old one.
        stage.removeVoice("mina");
    }
}

TEST_F(StageTest, PlacedVoicesFollowTheByteOrderOfIdentities) {
    startStage();
    stage.setSpatial(true);
    // A capital letter sorts first, so "Zed" is left of "amy".
    auto amy = stage.addVoice("amy", false);
    auto zed = stage.addVoice("Zed", false);
    // 'Z' is 0x5A and 'a' is 0x61, so "Zed" comes first although "amy" was added first.
    EXPECT_EQ(stage.voices().begin()->first, "Zed");
    const auto stats = stage.voiceStats();
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].first, "Zed");
    EXPECT_EQ(stats[1].first, "amy");
    {
        std::lock_guard lock(zed->mutex);
        // A placed voice takes mono, since its side comes from the arc; a flat one has two
        // channels.
        EXPECT_EQ(zed->channels, 1u);
    }
    auto left = feed(*zed, 0.3f);
    // A ratio of 1.2 in amplitude is about 1.6 dB, enough to tell the sides apart without fixing
    // what the HRTF set gives exactly.
    EXPECT_GT(rms(left, 0), rms(left, 1) * 1.2);
    // 300 ms of silence plays out what is left of Zed's tone, which would otherwise count towards
    // the left ear in amy's measurement.
    auto quiet = feed(*zed, 0.0f, 30);
    auto right = feed(*amy, 0.3f);
    EXPECT_GT(rms(right, 1), rms(right, 0) * 1.2);

    // A centred voice is flat and takes no place on the arc.
    stage.setCentred("amy", true);
    {
        std::lock_guard lock(amy->mutex);
        EXPECT_EQ(amy->channels, 2u);
        EXPECT_NE(amy->handle, -1);
    }
    auto centred = feed(*amy, 0.3f);
    EXPECT_NEAR(rms(centred, 0), rms(centred, 1), 1e-6);
}

TEST_F(StageTest, SpatialSwitchRecreatesVoicesAndCentringAloneOnlyStores) {
    startStage();
    auto v = stage.addVoice("mina", false);
    PbHandle flat;
    {
        std::lock_guard lock(v->mutex);
        flat = v->handle;
    }
    // With placing off the voice is already flat, so centring has nothing to change and the engine
    // voice must be the same one.
    stage.setCentred("mina", true);
    {
        std::lock_guard lock(v->mutex);
        EXPECT_EQ(v->handle, flat);
    }
    // Taken back before placing is switched on; a centred voice would stay flat with two channels.
    stage.setCentred("mina", false);
    stage.setSpatial(true);
    // Held to the end of the body, which is over before TearDown() calls stop().
    std::lock_guard lock(v->mutex);
    EXPECT_NE(v->handle, flat);
    EXPECT_NE(v->handle, -1);
    EXPECT_EQ(v->channels, 1u);
}

TEST_F(StageTest, AVoiceAddedWhileStoppedWaitsForTheNextArrangement) {
    auto early = stage.addVoice("early", false);
    // A second add under the same name returns the first voice and ignores the new `centred`
    // value.
    EXPECT_EQ(stage.addVoice("early", true), early);
    EXPECT_FALSE(early->centred);
    startStage();
    {
        std::lock_guard lock(early->mutex);
        // -1 means no engine voice. Starting alone gives none to a voice added earlier; adding
        // "late" below arranges them all and so gives it one.
        EXPECT_EQ(early->handle, -1);
    }
    stage.addVoice("late", false);
    std::lock_guard lock(early->mutex);
    EXPECT_NE(early->handle, -1);
}

// The start does not wait for the HRTF set: voices placed before it comes are heard at once, the
// same in both ears, and from the set's arrival on each one sits at its side.
TEST_F(StageTest, TheHrtfSetComesFromThePoolWhileVoicesPlay) {
    test::LogCapture log;
    // Has to come before the start, which queues the build: the worker must already be held when
    // that job arrives.
    auto release = occupyThePool(); // the set cannot be built until the test says so
    // Without `false` the helper would wait for a set that can't be built while the pool is held.
    startStage({}, false);
    stage.setSpatial(true);
    auto zed = stage.addVoice("Zed", false); // the leftmost of two
    stage.addVoice("amy", false);
    EXPECT_FALSE(stage.hrtfReady());
    auto before = feed(*zed, 0.3f);
    EXPECT_GT(rms(before, 0), 0.05) << "heard before the set came";
    EXPECT_NEAR(rms(before, 0), rms(before, 1), 1e-4);

    release.set_value();
    ASSERT_TRUE(ui.runUntil([&] { return stage.hrtfReady(); }));
    EXPECT_TRUE(log.contains("stage: HRTF set ready after"));
    // The same voice as before, neither removed nor added again, so the set has to reach voices
    // that are already playing.
    auto after = feed(*zed, 0.3f);
    EXPECT_GT(rms(after, 0), rms(after, 1) * 1.2) << "on the left once the set is in";
}

// A set still being built when the stage stops, or when it goes, lands nowhere; the next start
// builds its own.
TEST_F(StageTest, ASetBuiltForAnEarlierStartIsDropped) {
    {
        auto release = occupyThePool();
        {
            // This stage is destroyed with its build still queued, the harder of the two cases;
            // the fixture's own stage below is only stopped.
            Stage gone(executor);
            ASSERT_EQ(gone.start("", {}), std::nullopt);
        }
        startStage({}, false);
        stage.stop();
        // Released only now, so both builds reach the worker after their starts are over.
        release.set_value();
    }
    // Once the pool is past both builds, nothing of theirs is left to land.
    std::promise<void> pastThem;
    // The single worker takes jobs in order, so when this one runs both builds are behind it. The
    // wait below is bounded, so a stuck pool fails the test instead of hanging it.
    executor.post([&pastThem] { pastThem.set_value(); });
    ASSERT_EQ(pastThem.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Runs whatever the builds may have posted back. Without it hrtfReady() would be false merely
    // because nothing had been delivered yet.
    ui.drain();
    EXPECT_FALSE(stage.hrtfReady());
    startStage();
    EXPECT_TRUE(stage.hrtfReady());
}

// A start stopped before a worker reached its HRTF set builds none.
TEST_F(StageTest, AStartStoppedBeforeItsSetIsBuiltBuildsNone) {
    {
        auto release = occupyThePool();
        startStage({}, false);
        stage.stop();
        release.set_value();
    }
    std::promise<void> pastIt;
    executor.post([&pastIt] { pastIt.set_value(); });
    ASSERT_EQ(pastIt.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ui.drain();
    // The count tells a build that was skipped from one that was made and then dropped, which
    // hrtfReady() alone can't.
    EXPECT_EQ(setsBuilt.load(), 0);
    EXPECT_FALSE(stage.hrtfReady());
    // The next start builds its own, once.
    startStage();
    EXPECT_EQ(setsBuilt.load(), 1);
}

TEST_F(StageTest, RemovingEveryVoiceFreesTheirEngineVoices) {
    startStage();
    int32_t freeAtStart = 0;
    // Only the first count, the free slots, is wanted; the others are passed as null.
    ASSERT_EQ(pb_source_counts(&freeAtStart, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr),
              PB_OK);
    // These pointers keep the voices alive after the stage lets go of them, so their handles can
    // still be looked at below.
    std::vector<std::shared_ptr<Voice>> voices;
    for (const char* name : {"amy", "bob", "cat"})
        voices.push_back(stage.addVoice(name, false));
    int32_t freeSlots = 0;
    pb_source_counts(&freeSlots, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(freeSlots, freeAtStart - 3);
    stage.removeVoices();
    EXPECT_TRUE(stage.voices().empty());
    // The slots come back only once the mixer has run, and on this device it runs when pulled.
    pull(2048); // the mixer ends their fades
    pb_source_counts(&freeSlots, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(freeSlots, freeAtStart);
    for (const auto& v : voices) {
        std::lock_guard lock(v->mutex);
        EXPECT_EQ(v->handle, -1) << "a reader still holding one pushes into nothing";
    }
}

TEST_F(StageTest, PushStampsSpeechAndPeakEvenWithoutAnEngineVoice) {
    // Never added to a stage, so it has no engine voice: the speech time and the peak must come
    // from push() itself.
    Voice v;
    // A steady 0.009 is too faint to count as speech, so the time last heard stays 0.
    auto quiet = std::vector<float>(480, 0.009f);
    v.push(quiet.data(), 480, 1);
    EXPECT_EQ(v.lastHeard.load(), 0);
    // At 300 Hz a period is 160 frames, so frame 40 falls right on the crest and the block's peak
    // is the full 0.5.
    auto loud = sine(480, 300.0f, 0.5f);
    v.push(loud.data(), 480, 1);
    EXPECT_GT(v.lastHeard.load(), 0);
    EXPECT_NEAR(v.peak.load(), 0.5f, 1e-3);

    startStage();
    auto voice = stage.addVoice("mina", false);
    voice->push(loud.data(), 480, 1);
    EXPECT_NEAR(voice->stats().peak, 0.5f, 1e-3);
    // Reading the stats takes the peak with it: a second read with no push between them gives 0.
    EXPECT_EQ(voice->stats().peak, 0.0f);
    // A block far larger than a chunk goes over whole, in slices.
    std::vector<float> big(20000, 0.1f);
    voice->push(big.data(), 20000, 1);
    // Unlike the peak, the pushed count isn't cleared by a read: the 480 frames from before the
    // two reads above are still in it.
    EXPECT_EQ(voice->stats().pushed, 480u + 20000u);
    // The bound is 4800 stereo frames, so 20000 frames need at least five slices: four of 4800 and
    // one of 800.
    EXPECT_LE(voice->buffer.size(), 2u * 4800u);
    stage.stop();
    // After stop the reader may still push; nothing reaches the engine.
    voice->push(loud.data(), 480, 1);
    EXPECT_EQ(voice->stats().pushed, 0u);
}

// Rising zero crossings of one channel, each placed between its two samples.
std::vector<double> risingCrossings(const std::vector<float>& stereo, int channel) {
    // A crossing is placed by a straight line between its two samples: from -0.1 at frame 9 to 0.3
    // at frame 10 it lies at 9 + 0.1 / 0.4 = 9.25. Since a < 0 and b >= 0, the divisor is never
    // zero, and a sample of exactly 0 counts once, as the end of a rise. Whole frames alone would
    // be too coarse for the pitch check below.
    std::vector<double> at;
    for (size_t i = 2 + size_t(channel); i < stereo.size(); i += 2) {
        const float a = stereo[i - 2], b = stereo[i];
        if (a < 0 && b >= 0)
            at.push_back(double(i / 2 - 1) + double(a / (a - b)));
    }
    return at;
}

TEST_F(StageTest, AToneKeepsItsPitchHoweverItsFramesArrive) {
    startStage(Stage::OutputTap{}, false);
    // Chunks of 10 ms handed over per 10 ms the device plays, in a repeating pattern: what a reader
    // thread delivers when it is woken late and then catches up.
    const struct {
        const char* name;
        // Each pattern must average one chunk per block, or the voice would slowly run dry or fill
        // up: the last one hands over 13 chunks in 13 blocks, never more than one chunk behind or
        // ahead on the way.
        std::vector<int> chunksPerBlock;
    } cases[] = {
        {"steady", {1}},
        {"in pairs", {2, 0}},
        {"late and catching up", {1, 1, 0, 2, 1, 0, 1, 1, 3, 0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        auto v = stage.addVoice("mina", false);
        // Kept outside the lambda so that the tone runs on from chunk to chunk; any bend in the
        // pitch then comes from how the frames were handled, not from the source.
        double phase = 0;
        const auto chunk = [&] {
            std::vector<float> s(480);
            for (auto& x : s) {
                x = float(0.3 * std::sin(phase));
                phase += 2 * 3.141592653589793 * 1000.0 / 48000.0;
            }
            return s;
        };
        std::vector<float> heard;
        for (size_t block = 0; block < 2000; ++block) {
            for (int k = 0; k < c.chunksPerBlock[block % c.chunksPerBlock.size()]; ++k) {
                const auto s = chunk();
                v->push(s.data(), 480, 1);
            }
            const auto out = pull(480);
            if (block >= 100) // past the priming and fade-in
                heard.insert(heard.end(), out.begin(), out.end());
        }
        const auto stats = v->stats();
        EXPECT_EQ(stats.underruns, 0u) << c.name;
        EXPECT_EQ(stats.flushes, 0u) << c.name;
        // The pitch over every tenth of a second.
        const auto crossings = risingCrossings(heard, 0);
        // More than 1000 crossings give the loop below at least ten stretches to measure, so it
        // can't pass by measuring nothing.
        ASSERT_GT(crossings.size(), 1000u) << c.name;
        double worst = 0;
        for (size_t i = 0; i + 100 < crossings.size(); i += 100) {
            // A hundred periods at 1000 Hz take 4800 frames, and 100 * 48000 / 4800 = 1000.
            // Stretched to 4805 frames they would read about 998.96 Hz, already over the limit of
            // 1 Hz.
            const double hz = 100.0 * 48000.0 / (crossings[i + 100] - crossings[i]);
            worst = std::max(worst, std::fabs(hz - 1000.0));
        }
        EXPECT_LT(worst, 1.0) << c.name << ": Hz off 1000 at worst";
        stage.removeVoice("mina");
        // Lets the removed voice's sound end before the next pattern is measured.
        pull(4800);
    }
}

TEST_F(StageTest, ClipsLoadOnceAndOnlyWhileStarted) {
    int loads = 0;
    auto wav = ::purlbeam::test::makeWav(std::vector<float>(4800, 0.25f), 1, 48000);
    auto loader = [&]() -> std::optional<std::vector<uint8_t>> {
        ++loads;
        return wav;
    };
    test::LogCapture log;
    // While stopped the clip is refused before its loader is asked, and nothing is logged.
    EXPECT_FALSE(stage.playClip("app/beep.wav", loader, 1.0f));
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(log.lines().empty());

    startStage();
    EXPECT_TRUE(stage.playClip("app/beep.wav", loader, 1.0f));
    EXPECT_TRUE(stage.playClip("app/beep.wav", loader, 0.5f));
    EXPECT_EQ(loads, 1);
    auto heard = pull(480);
    // Both plays were asked for before this pull, so they sound together: 0.25 + 0.125 = 0.375.
    // Index 400 is the left sample of frame 200.
    EXPECT_NEAR(heard[400], 0.25f * 1.5f, 1e-3); // both plays, the second at half volume

    int badLoads = 0;
    auto bad = [&]() -> std::optional<std::vector<uint8_t>> {
        ++badLoads;
        // The loader succeeds here but its three bytes are no WAV file, so it is the decoding that
        // fails, and nothing is kept for the name.
        return std::vector<uint8_t>{1, 2, 3};
    };
    EXPECT_FALSE(stage.playClip("games/broken.wav", bad, 1.0f));
    EXPECT_FALSE(stage.playClip("games/broken.wav", bad, 1.0f));
    EXPECT_EQ(badLoads, 2); // a failed load is tried again next time
    EXPECT_TRUE(log.contains("stage: couldn't load the sound games/broken.wav"));

    // A new start loads again.
    stage.stop();
    startStage();
    EXPECT_TRUE(stage.playClip("app/beep.wav", loader, 1.0f));
    EXPECT_EQ(loads, 2);
}

TEST_F(StageTest, HangoutSoundsComeFromWavEntriesUnderTheirFolder) {
    test::TempDir dir;
    const auto wav = ::purlbeam::test::makeWav(std::vector<float>(2400, 0.5f), 1, 48000);
    // Two of these six may become sounds. notes.txt and LOUD.WAV fail on the ending, which is
    // matched with its case, and app/chat.wav lies in another folder; broken.wav is tried and
    // logged but not listed.
    std::map<std::string, std::vector<uint8_t>> entries = {
        {"hangouts/chat.wav", wav}, {"hangouts/join-stage.wav", wav},      {"hangouts/notes.txt", {'h', 'i'}},
        {"hangouts/LOUD.WAV", wav}, {"hangouts/broken.wav", {1, 2, 3, 4}}, {"app/chat.wav", wav},
    };
    ASSERT_TRUE(audio::writeSoundPack(dir.path() / "sounds.pak", entries));
    audio::SoundPack pack(dir.path() / "sounds.pak");
    test::LogCapture log;
    startStage();
    stage.loadSounds(pack);
    EXPECT_EQ(stage.sounds(), (std::vector<std::string>{"chat", "join-stage"}));
    EXPECT_TRUE(log.contains("stage: couldn't load the sound broken"));

    stage.setVolume(0.5f);
    // 0.5 from the file, times 1 after the clamp, times the stage's 0.5 gives the 0.25 expected
    // below. The unknown name that follows must add nothing to it.
    stage.playSound("join-stage", 5.0f); // clamped to 1, then the stage's 0.5
    stage.playSound("missing", 1.0f);
    auto heard = pull(480);
    EXPECT_NEAR(heard[200], 0.25f, 1e-3);
}

TEST_F(StageTest, TheBuiltPackCarriesEveryHangoutSound) {
    if (test::builtSoundsPak().empty())
        GTEST_SKIP() << "this build makes no sound pack";
    audio::SoundPack pack(test::builtSoundsPak());
    startStage();
    stage.loadSounds(pack);
    auto keys = stage.sounds();
    // Sorted so that only the set of names counts, not the order the stage lists them in.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"chat", "join-audience", "join-stage", "leave-audience",
                                              "leave-stage", "mute", "unmute"}));
    stage.playSound("chat", 1.0f);
    auto heard = pull(4800);
    EXPECT_GT(rms(heard, 0), 0.01);
}

TEST_F(StageTest, TheTapHearsWhatTheDevicePlays) {
    struct Seen {
        uint32_t frames = 0;
        uint32_t channels = 0;
        float first = 0;
    } seen;
    // The lambda captures nothing, so it can serve as a plain function pointer; what it sees goes
    // through `user`. `frames` adds up over the calls, while `first` holds the start of the latest
    // block.
    auto tap = [](float* block, uint32_t frames, uint32_t channels, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->frames += frames;
        s->channels = channels;
        s->first = block[0];
    };
    startStage({tap, &seen});
    auto wav = ::purlbeam::test::makeWav(std::vector<float>(4800, 0.25f), 1, 48000);
    ASSERT_TRUE(stage.playClip(
        "app/beep.wav", [&] { return std::optional(wav); }, 1.0f));
    auto heard = pull(300);
    EXPECT_EQ(seen.frames, 300u);
    EXPECT_EQ(seen.channels, 2u);
    // Compared exactly: the tap must get the samples as they go to the device, after the mixing.
    EXPECT_EQ(seen.first, heard[0]);
}

} // namespace
} // namespace sonvela::hangout
