// The device layer's manual backend, the ring, decoding and rate conversion.
#include "engine_fixture.h"

#include "platform/audio/decoder.h"
#include "platform/audio/resampler.h"
#include "platform/audio/spsc_ring.h"

#include <thread>

namespace purlbeam::test {
namespace {

// Shared between the thread that runs the callbacks and the test that reads the counts, hence the
// atomics.
struct Counter {
    std::atomic<uint32_t> frames{0};
    std::atomic<int> lost{0};
};

// Writes each frame's running number to both channels: i / 2 turns the sample index into a frame
// index, added to the frames handed out so far. The count moves only after the buffer is written,
// and the output must be stereo.
void fill(void* user, float* out, const float* in, uint32_t frames) {
    auto* c = static_cast<Counter*>(user);
    if (out)
        for (uint32_t i = 0; i < frames * 2; ++i)
            out[i] = float(c->frames.load() + i / 2);
    if (in)
        (void)in[0];
    c->frames.fetch_add(frames);
}

void lost(void* user) {
    static_cast<Counter*>(user)->lost.fetch_add(1);
}

TEST(AudioDevice, ManualPullGivesExactlyWhatTheCallbackMade) {
    ASSERT_EQ(sv_audio_set_backend("manual"), SV_AUDIO_OK);
    EXPECT_STREQ(sv_audio_backend_name(), "manual");
    EXPECT_EQ(sv_audio_set_backend("nope"), SV_AUDIO_ERROR_INVALID_ARGS);
    Counter c;
    SvAudioDeviceConfig cfg = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
    cfg.dataCallback = fill;
    cfg.lostCallback = lost;
    cfg.user = &c;
    SvAudioDevice* dev = nullptr;
    ASSERT_EQ(sv_audio_device_open(&cfg, &dev), SV_AUDIO_OK);
    // Filled with -1 so that the 0 found after the refused pull shows that it wrote silence.
    std::vector<float> out(2 * 333, -1.0f);
    EXPECT_EQ(sv_audio_manual_pull(dev, out.data(), 333), SV_AUDIO_ERROR_DEVICE_FAILED); // not started
    EXPECT_EQ(out[0], 0.0f);
    ASSERT_EQ(sv_audio_device_start(dev), SV_AUDIO_OK);
    ASSERT_EQ(sv_audio_manual_pull(dev, out.data(), 333), SV_AUDIO_OK);
    EXPECT_EQ(c.frames.load(), 333u);
    // Index 665 is the right sample of the last frame. Its value 332 also shows that numbering
    // began at 0, so the refused pull never reached the callback.
    EXPECT_EQ(out[2 * 332 + 1], 332.0f);
    SvAudioDeviceFormat fmt;
    ASSERT_EQ(sv_audio_device_format(dev, &fmt), SV_AUDIO_OK);
    EXPECT_EQ(fmt.sampleRate, 48000u);
    EXPECT_EQ(fmt.periodFrames, 480u);
    sv_audio_manual_signal_lost(dev);
    sv_audio_manual_signal_lost(dev);
    EXPECT_EQ(c.lost.load(), 1);
    // Stop returns only after a pull in progress on another thread has finished.
    std::atomic<bool> done{false};
    // Results are ignored because the thread goes on pulling after the stop, when pulls are
    // refused.
    std::thread puller([&] {
        std::vector<float> buf(2 * 100);
        while (!done.load())
            sv_audio_manual_pull(dev, buf.data(), 100);
    });
    // Waiting for the count to pass this value proves that the puller is active, so the stop below
    // meets a thread that really pulls.
    const uint32_t before = c.frames.load();
    EXPECT_TRUE(eventually([&] { return c.frames.load() > before; })) << "the puller is pulling";
    ASSERT_EQ(sv_audio_device_stop(dev), SV_AUDIO_OK);
    const uint32_t after = c.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(c.frames.load(), after);
    done.store(true);
    // The puller uses dev, so it must end before the device is closed.
    puller.join();
    sv_audio_device_close(dev);
    EXPECT_EQ(sv_audio_manual_last_device(SV_AUDIO_PLAYBACK), nullptr);
}

TEST(AudioDevice, CaptureAndListing) {
    sv_audio_set_backend("manual");
    uint32_t count = 0;
    SvAudioDeviceInfo info[4];
    ASSERT_EQ(sv_audio_list_devices(SV_AUDIO_CAPTURE, info, 4, &count), SV_AUDIO_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(sv_audio_list_devices(SV_AUDIO_CAPTURE, nullptr, 4, &count), SV_AUDIO_ERROR_INVALID_ARGS);
    Counter c;
    SvAudioDeviceConfig cfg = sv_audio_device_config_init(SV_AUDIO_CAPTURE);
    cfg.channels = 1;
    cfg.dataCallback = fill;
    cfg.user = &c;
    SvAudioDevice* dev = nullptr;
    ASSERT_EQ(sv_audio_device_open(&cfg, &dev), SV_AUDIO_OK);
    sv_audio_device_start(dev);
    std::vector<float> in(480, 0.5f);
    EXPECT_EQ(sv_audio_manual_push(dev, in.data(), 480), SV_AUDIO_OK);
    EXPECT_EQ(c.frames.load(), 480u);
    float out[2];
    EXPECT_EQ(sv_audio_manual_pull(dev, out, 1), SV_AUDIO_ERROR_WRONG_BACKEND);
    sv_audio_device_close(dev);
    // Starts non-null so that the check below sees a failed open set the handle to null.
    SvAudioDevice* none = reinterpret_cast<SvAudioDevice*>(1);
    EXPECT_EQ(sv_audio_device_open(nullptr, &none), SV_AUDIO_ERROR_INVALID_ARGS);
    EXPECT_EQ(none, nullptr);
}

TEST(AudioRing, WrapsAndNeverOverfills) {
    sonvela::audio::SpscRing<int> ring(8);
    EXPECT_EQ(ring.capacity(), 8u);
    int data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Only 7 of the 10 fit: the ring holds one less than its capacity. Reading 5 leaves 5 and 6,
    // and writing 0 to 3 wraps round the end, so the last read gives 5, 6, 0, 1, 2, 3.
    EXPECT_EQ(ring.write(data, 10), 7u);
    int out[10];
    EXPECT_EQ(ring.read(out, 5), 5u);
    EXPECT_EQ(ring.write(data, 4), 4u);
    EXPECT_EQ(ring.read(out, 10), 6u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(ring.used(), 0u);
}

TEST(AudioRing, OneProducerOneConsumerKeepOrder) {
    sonvela::audio::SpscRing<uint32_t> ring(1024);
    constexpr uint32_t kTotal = 200000;
    // A write returns 0 while the ring is full, so next advances only once its value is stored,
    // and the loop retries the same one.
    std::thread producer([&] {
        uint32_t next = 0;
        while (next < kTotal)
            next += ring.write(&next, 1);
    });
    // The 200000 values go round the 1024 slots about 195 times, so one lost, repeated or
    // reordered at a wrap would show.
    uint32_t expected = 0;
    while (expected < kTotal) {
        uint32_t v;
        if (ring.read(&v, 1)) {
            ASSERT_EQ(v, expected);
            ++expected;
        }
    }
    producer.join();
}

TEST(AudioDecode, MemoryWavAtAnotherRate) {
    // One second at 22050 Hz becomes 44100 frames at the rate asked for. The opposite signs tell
    // the channels apart.
    auto wav = makeWav(constant(22050, {0.25f, -0.25f}), 2, 22050);
    auto d = sonvela::audio::Decoder::openMemory(wav.data(), wav.size(), 44100);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->channels(), 2u);
    EXPECT_EQ(d->lengthFrames().value_or(0), 44100u);
    std::vector<float> out(2 * 50000);
    // Asks for more than there is, so that the read runs to the end of the stream.
    const uint64_t got = d->read(out.data(), 50000);
    EXPECT_NEAR(double(got), 44100.0, 64.0);
    EXPECT_NEAR(out[2 * 20000], 0.25f, 1e-3);
    EXPECT_NEAR(out[2 * 20000 + 1], -0.25f, 1e-3);
    ASSERT_TRUE(d->rewind());
    EXPECT_GT(d->read(out.data(), 100), 0u);
    const char junk[] = "junk junk junk";
    EXPECT_FALSE(sonvela::audio::Decoder::openMemory(junk, sizeof junk, 48000));
    EXPECT_FALSE(sonvela::audio::Resampler::create(0, 48000, 44100));
}

} // namespace
} // namespace purlbeam::test

namespace purlbeam::test {
namespace {

void countOnly(void* user, float*, const float*, uint32_t frames) {
    static_cast<Counter*>(user)->frames.fetch_add(frames);
}

TEST(AudioDevice, SdlDummyDriverRunsCallbacksUntilStopReturns) {
    // SDL reads this variable when its audio starts, so it has to be set before the backend is
    // chosen.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(sv_audio_set_backend("sdl"), SV_AUDIO_OK);
    uint32_t count = 0;
    SvAudioDeviceInfo info[8];
    EXPECT_EQ(sv_audio_list_devices(SV_AUDIO_PLAYBACK, info, 8, &count), SV_AUDIO_OK);
    Counter c;
    SvAudioDeviceConfig cfg = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
    cfg.dataCallback = countOnly;
    cfg.user = &c;
    SvAudioDevice* dev = nullptr;
    ASSERT_EQ(sv_audio_device_open(&cfg, &dev), SV_AUDIO_OK);
    SvAudioDeviceFormat fmt;
    sv_audio_device_format(dev, &fmt);
    EXPECT_EQ(std::string(fmt.backend), "sdl:dummy");
    ASSERT_EQ(sv_audio_device_start(dev), SV_AUDIO_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // 4800 frames are a tenth of a second at 48000 Hz; the deadline keeps a device that never
    // calls back from hanging the test.
    while (c.frames.load() < 4800 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(c.frames.load(), 4800u);
    ASSERT_EQ(sv_audio_device_stop(dev), SV_AUDIO_OK);
    const uint32_t after = c.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(c.frames.load(), after); // no callback after stop returned
    sv_audio_device_close(dev);
    // The backend choice is global, so it is put back for tests that run later in the same
    // process.
    sv_audio_set_backend("manual");
}

} // namespace
} // namespace purlbeam::test
