#include "audio/recorder.h"

#include "audio/device_choice.h"
#include "core/named_thread.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/device_owner.h"
#include "platform/audio/spsc_ring.h"
#include "platform/private_files.h"

#include <opus/opusenc.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonvela::audio {

namespace {
constexpr uint32_t kRecordRate = 48000;
constexpr uint32_t kRecordRingFrames = 192000; // 4 s
constexpr uint32_t kChunkSamples = 4800;
constexpr int kHeldBack = 9600;                      // frames the encoder may hold: 200 ms
constexpr auto kSyncEvery = std::chrono::seconds(1); // what a power cut may take of a take

/// What the microphone's callback touches, kept by the microphone's owner until it has closed.
struct RecorderInput {
    std::unique_ptr<SpscRing<float>> ring;
    int channels = 1;
    float gain = 1.0f;
    std::atomic<int> state{Recorder::Idle};
    std::atomic<float> level{0};
    std::atomic<bool> overflowed{false};
    std::vector<float> scratch; // the callback's room for gained samples, sized before the device opens

    /// The device thread: meters, applies the gain and hands samples to the ring; no lock, no allocation.
    static void onData(void* user, float*, const float* input, uint32_t frames) {
        auto* self = static_cast<RecorderInput*>(user);
        const uint32_t samples = frames * uint32_t(self->channels);
        float peak = 0;
        for (uint32_t i = 0; i < samples; ++i)
            peak = std::max(peak, std::fabs(input[i]));
        peak *= self->gain;
        self->level = std::max(self->level.load(std::memory_order_relaxed) * 0.9f, peak);
        if (self->state.load() != Recorder::Recording || !self->ring)
            return;
        // Whole frames only: a frame cut in two on overflow would swap the channels of all that
        // follows. The room only grows while we write (the writer thread only takes).
        const auto channels = uint32_t(self->channels);
        const uint32_t keep = std::min(samples, self->ring->freeRoom() / channels * channels);
        if (keep < samples)
            self->overflowed = true;
        uint32_t done = 0;
        while (done < keep) {
            const uint32_t n = std::min<uint32_t>(keep - done, uint32_t(self->scratch.size()));
            for (uint32_t i = 0; i < n; ++i)
                self->scratch[i] = std::clamp(input[done + i] * self->gain, -1.0f, 1.0f);
            done += self->ring->write(self->scratch.data(), n);
        }
    }
};

} // namespace

struct Recorder::Impl {
    std::shared_ptr<RecorderInput> input = std::make_shared<RecorderInput>();
    std::atomic<int>& state = input->state;
    std::unique_ptr<DeviceOwner> microphone;
    OggOpusEnc* encoder = nullptr; ///< the writer's while it runs; guarded by lock when it lets it go
    OggOpusComments* comments = nullptr;
    FILE* file = nullptr;
    std::filesystem::path partPath; ///< guarded by lock
    std::filesystem::path finalPath;
    NamedThread writer;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopRequested = false;
    int channels = 1;
    std::atomic<int64_t> framesWritten{0};
    std::atomic<bool> unplugged{false};
    std::atomic<bool> serverLost{false};
    std::atomic<bool> openFailed{false};
    std::atomic<bool> writeFailed{false};
    std::atomic<bool> saved{false};
    std::string error;

    /// The microphone's owner goes first: news it is telling finishes before what it touches goes.
    ~Impl() { microphone.reset(); }

    void fail(const std::string& sentence) {
        spdlog::warn("recorder: {}", sentence);
        std::lock_guard guard(lock);
        error = sentence;
        state = Failed;
    }

    static int writeBytes(void* user, const unsigned char* data, opus_int32 len) {
        FILE* f = static_cast<Impl*>(user)->file;
        return f && std::fwrite(data, 1, size_t(len), f) == size_t(len) ? 0 : 1;
    }
    static int closeFile(void* user) {
        auto* self = static_cast<Impl*>(user);
        const int r = self->file ? std::fclose(self->file) : 0;
        self->file = nullptr;
        return r == 0 ? 0 : 1;
    }

    /// What the microphone's owner says, on its thread.
    void onMicrophone(DeviceNews news) {
        switch (news) {
        case DeviceNews::Opened:
            break;
        case DeviceNews::Failed:
            openFailed = true;
            fail("Couldn't open the microphone");
            wake.notify_all();
            break;
        case DeviceNews::Lost:
            spdlog::warn("recorder: the microphone went with the sound server; the take waits for it");
            serverLost = true;
            break;
        case DeviceNews::Back:
            spdlog::info("recorder: the microphone is back");
            serverLost = false;
            break;
        case DeviceNews::Unplugged:
            break; // said at once, through lostNow
        }
    }

    /// Asks for the microphone; the owner opens it on its own thread.
    void openDevice(const Options& options, std::chrono::milliseconds retryEvery) {
        input->gain = std::isnan(options.gain) ? 0.0f : std::clamp(options.gain, 0.0f, 2.0f);
        input->channels = channels;
        input->scratch.assign(kChunkSamples, 0.0f);
        DeviceOwner::Options o;
        o.thread = "recorder-in";
        o.config = sv_audio_device_config_init(SV_AUDIO_CAPTURE);
        o.config.sampleRate = kRecordRate;
        o.config.channels = uint32_t(channels);
        o.config.dataCallback = &RecorderInput::onData;
        o.config.user = input.get();
        o.config.streamName = "Recording";
        o.keep = input;
        o.retryEvery = retryEvery;
        o.deviceName = [device = options.device] {
            const auto name = resolveDevice(DeviceKind::Capture, device);
            return name ? *name : std::string();
        };
        // Both run on threads of the device's; the recorder outlives its microphone's owner.
        o.news = [this](DeviceNews news, SvAudioResult) { onMicrophone(news); };
        o.lostNow = [this](bool withServer) {
            // The microphone went away (unplugged): nothing more is taken in, so a caller polling the
            // status hears of it; what was recorded until then is still good and is completed by
            // `stop`. One that went with its sound server comes back, and the take goes on.
            if (withServer) {
                serverLost = true;
                return;
            }
            unplugged = true;
            fail("The microphone was disconnected");
        };
        microphone = std::make_unique<DeviceOwner>(std::move(o));
        microphone->open(true);
    }

    /// Lets a take whose microphone never opened go: its file is removed.
    void discardUnopened() {
        std::lock_guard guard(lock);
        if (encoder)
            ope_encoder_destroy(encoder); // closes the file through its close callback
        encoder = nullptr;
        if (!partPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(partPath, ec);
            partPath.clear();
        }
    }

    void writerLoop() {
        std::vector<float> buffer(kChunkSamples);
        auto& ring = *input->ring;
        const uint32_t chunk = kChunkSamples / uint32_t(channels) * uint32_t(channels);
        auto synced = std::chrono::steady_clock::now();
        for (;;) {
            // On this thread, never the device's or the window's: the disk may be slow.
            if (const auto now = std::chrono::steady_clock::now(); now - synced >= kSyncEvery && file) {
                ::fdatasync(::fileno(file));
                synced = now;
            }
            {
                std::unique_lock guard(lock);
                wake.wait_for(guard, std::chrono::milliseconds(20));
            }
            if (openFailed.load())
                return discardUnopened();
            for (;;) {
                const uint32_t n = ring.read(buffer.data(), chunk);
                if (n == 0)
                    break;
                if (ope_encoder_write_float(encoder, buffer.data(), int(n) / channels) != OPE_OK) {
                    writeFailed = true;
                    fail("Couldn't write the recording");
                    return;
                }
                framesWritten += int64_t(n) / channels;
            }
            std::lock_guard guard(lock);
            if (stopRequested)
                return;
        }
    }

    void cleanUp() {
        if (microphone)
            microphone->close();
        if (encoder)
            ope_encoder_destroy(encoder); // closes the file through its close callback
        encoder = nullptr;
        if (file)
            std::fclose(file);
        file = nullptr;
        if (comments)
            ope_comments_destroy(comments);
        comments = nullptr;
    }

    /// A start that failed before the take began: says why and leaves nothing behind, on disk either.
    bool failStart(const std::string& sentence) {
        fail(sentence);
        cleanUp();
        if (!partPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(partPath, ec);
            partPath.clear();
        }
        return false;
    }

    void stop() {
        if (!microphone && !encoder)
            return;
        const int s = state.load();
        // Nothing more goes into the ring from here; the device closes on its own thread.
        int recording = Recording;
        state.compare_exchange_strong(recording, Stopped);
        int paused = Paused;
        state.compare_exchange_strong(paused, Stopped);
        if (microphone)
            microphone->close();
        if (writer.joinable()) {
            {
                std::lock_guard guard(lock);
                stopRequested = true;
            }
            wake.notify_all();
            writer.join();
        }
        // A lost microphone ends the take but spoils nothing already recorded: that part is kept.
        const bool failedBefore = writeFailed.load() || openFailed.load() ||
                                  ((s == Failed || state.load() == Failed) && !unplugged.load());
        bool complete = false;
        if (encoder && !failedBefore) {
            // libopusenc 0.2.1 aborts the process when it drains a stream that never got a sample,
            // so a take stopped before any audio arrived gets 20 ms of silence (not counted).
            if (framesWritten.load() == 0) {
                std::vector<float> silence(960 * std::size_t(channels), 0.0f);
                ope_encoder_write_float(encoder, silence.data(), 960);
            }
            complete = ope_encoder_drain(encoder) == OPE_OK;
        }
        cleanUp();
        std::filesystem::path part;
        {
            std::lock_guard guard(lock);
            part = std::exchange(partPath, {});
        }
        if (!part.empty()) {
            std::error_code ec;
            if (complete)
                std::filesystem::rename(part, finalPath, ec);
            saved = complete && !ec;
            if (!saved) {
                std::filesystem::remove(part, ec);
                if (!failedBefore)
                    fail("Couldn't write the recording");
            }
        }
        if (state.load() != Failed)
            state = Stopped;
        if (input->overflowed)
            spdlog::warn("recorder: the ring overflowed; some audio was dropped");
    }
};

Recorder::Recorder() : m_impl(std::make_unique<Impl>()) {}

Recorder::~Recorder() {
    stop();
}

bool Recorder::start(const std::filesystem::path& path, const Options& options) {
    stop();
    m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    d.channels = options.voice ? 1 : 2;
    d.input->ring = std::make_unique<SpscRing<float>>(kRecordRingFrames * uint32_t(d.channels));
    if (!d.input->ring->ok())
        return d.failStart("Couldn't start recording");
    d.comments = ope_comments_create();
    if (d.comments)
        ope_comments_add(d.comments, "ENCODER", "Sonvela Desktop");
    // Written beside the target and moved there when complete, so a half-written file never carries
    // the final name; created exclusively so nothing planted at that name is followed or reused.
    auto part = path;
    part += ".part";
    auto fd = platform::createExclusive(part);
    if (fd)
        d.file = fdopen(fd.value(), "wb");
    if (!d.file) {
        if (fd)
            ::close(fd.value());
        return d.failStart("Couldn't create the recording file");
    }
    d.partPath = part;
    d.finalPath = path;
    OpusEncCallbacks callbacks{&Impl::writeBytes, &Impl::closeFile};
    int err = 0;
    d.encoder = d.comments ? ope_encoder_create_callbacks(&callbacks, &d, d.comments, kRecordRate, d.channels,
                                                          0, &err)
                           : nullptr;
    if (!d.encoder)
        return d.failStart("Couldn't create the recording file");
    ope_encoder_ctl(d.encoder, OPUS_SET_BITRATE(options.voice ? 64000 : 128000));
    if (options.voice)
        ope_encoder_ctl(d.encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    // A take is kept from its first moment: the encoder holds no more than a fraction of a second
    // back (its defaults hold seconds), the header is written now, and every page goes straight
    // to the file, so a killed run leaves a file readable as far as it reached.
    ope_encoder_ctl(d.encoder, OPE_SET_DECISION_DELAY(kHeldBack));
    ope_encoder_ctl(d.encoder, OPE_SET_MUXING_DELAY(kHeldBack));
    std::setvbuf(d.file, nullptr, _IONBF, 0);
    if (ope_encoder_flush_header(d.encoder) != OPE_OK)
        return d.failStart("Couldn't create the recording file");
    d.state = Recording;
    d.writer = NamedThread("recorder", [&d] { d.writerLoop(); });
    // The microphone opens on its owner's thread; the take counts from its first samples.
    d.openDevice(options, m_retryEvery);
    return true;
}

bool Recorder::startMonitor(const Options& options) {
    stop();
    m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    d.channels = options.voice ? 1 : 2;
    d.openDevice(options, m_retryEvery);
    return true;
}

void Recorder::pause() {
    int expected = Recording;
    m_impl->state.compare_exchange_strong(expected, Paused);
}

void Recorder::resume() {
    int expected = Paused;
    m_impl->state.compare_exchange_strong(expected, Recording);
}

void Recorder::stop() {
    m_impl->stop();
}

Recorder::Status Recorder::status() const {
    Status out;
    out.state = m_impl->state.load();
    out.seconds = double(m_impl->framesWritten.load()) / kRecordRate;
    out.level = m_impl->input->level.load();
    out.saved = m_impl->saved.load();
    out.deviceLost = m_impl->serverLost.load() && out.state != Failed;
    if (out.state == Failed) {
        std::lock_guard guard(m_impl->lock);
        out.error = m_impl->error;
    }
    return out;
}

Result<std::filesystem::path> Recorder::temporaryPath(const std::string& prefix) {
    auto folder = platform::privateFolder("recordings");
    if (!folder)
        return folder.error();
    // The system time in 100-nanosecond ticks since 1970; a second name within the same tick takes
    // the next one, so two takes never share a name.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    static std::atomic<int64_t> last{0};
    const int64_t now =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    int64_t previous = last.load();
    int64_t ticks = 0;
    do
        ticks = std::max(now, previous + 1);
    while (!last.compare_exchange_weak(previous, ticks));
    return folder.value() / (prefix + "-" + std::to_string(ticks) + ".opus");
}

} // namespace sonvela::audio
