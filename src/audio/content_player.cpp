#include "audio/content_player.h"

#include "audio/device_choice.h"
#include "audio/stream_decoder.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/device_owner.h"
#include "platform/audio/spsc_ring.h"

#include <sonic.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace sonvela::audio {

namespace {

constexpr uint32_t kReadFrames = 4096;
constexpr uint32_t kMinFreeFrames = 1024;
// The device's period, by time: the default of 480 frames is 60 ms of an 8 kHz stream but 10 ms of a
// 48 kHz one (the recorder's own takes), whose playback then dropped out whenever the machine was busy.
constexpr uint32_t kPeriodsPerSecond = 16; // about 62 ms
// What a sound server holds of a stream ahead of the speakers: four periods, a quarter of a second.
constexpr uint32_t kOutputBufferMs = 250;

/// Time-stretch of the decode thread: a sonic stream only while the speed is not exactly 1.
class SpeedChanger {
public:
    SpeedChanger(int rate, int channels, float speed) : m_rate(rate), m_channels(channels) {
        setSpeed(speed);
    }
    ~SpeedChanger() { reset(); }
    SpeedChanger(const SpeedChanger&) = delete;
    SpeedChanger& operator=(const SpeedChanger&) = delete;

    void setSpeed(float speed) {
        reset();
        if (speed != 1.0f) {
            m_stream = sonicCreateStream(m_rate, m_channels);
            if (m_stream)
                sonicSetSpeed(m_stream, speed);
        }
    }
    void process(float* in, int frames, std::vector<float>& pending) {
        if (!m_stream) {
            pending.insert(pending.end(), in, in + size_t(frames) * size_t(m_channels));
            return;
        }
        sonicWriteFloatToStream(m_stream, in, frames);
        drain(pending);
    }
    void flush(std::vector<float>& pending) {
        if (m_stream) {
            sonicFlushStream(m_stream);
            drain(pending);
        }
    }

private:
    void drain(std::vector<float>& pending) {
        int avail;
        while ((avail = sonicSamplesAvailable(m_stream)) > 0) {
            const size_t at = pending.size();
            pending.resize(at + size_t(avail) * size_t(m_channels));
            const int got = sonicReadFloatFromStream(m_stream, pending.data() + at, avail);
            pending.resize(at + size_t(std::max(got, 0)) * size_t(m_channels));
            if (got <= 0)
                break;
        }
    }
    void reset() {
        if (m_stream)
            sonicDestroyStream(m_stream);
        m_stream = nullptr;
    }
    int m_rate;
    int m_channels;
    sonicStream m_stream = nullptr;
};

/// What the device callback reads, kept by the output's owner until the device has closed.
struct PlayerOutput {
    std::unique_ptr<SpscRing<float>> ring;
    uint32_t channels = 2;
    std::atomic<uint32_t> sampleRate{48000};
    std::atomic<int> state{ContentPlayer::Loading};
    std::atomic<uint64_t> framesPlayed{0};
    std::atomic<bool> endOfStream{false};
    std::atomic<float> volume{1.0f};
    /// A seek's old samples are not to be heard: the callback plays silence until the decode thread
    /// has emptied the ring, which it does holding `reader`.
    std::atomic<bool> flushing{false};
    std::mutex reader;

    /// Called on the device thread: only moves samples and counts them.
    static void onData(void* user, float* output, const float*, uint32_t frames) {
        auto* o = static_cast<PlayerOutput*>(user);
        std::unique_lock held(o->reader, std::try_to_lock);
        if (!held || o->flushing.load(std::memory_order_relaxed))
            return; // zeroed by the device layer
        const uint32_t want = frames * o->channels;
        const uint32_t got = o->ring->read(output, want);
        const float v = o->volume.load(std::memory_order_relaxed);
        if (v < 0.999f)
            for (uint32_t i = 0; i < got; ++i)
                output[i] *= v;
        o->framesPlayed.fetch_add(got / o->channels, std::memory_order_relaxed);
        if (got == 0 && o->endOfStream.load() && o->state.load() == ContentPlayer::Playing)
            o->state = ContentPlayer::Finished;
    }
};

} // namespace

struct ContentPlayer::Session : std::enable_shared_from_this<Session> {
    std::unique_ptr<StreamDecoder> decoder;
    std::shared_ptr<PlayerOutput> out = std::make_shared<PlayerOutput>();
    std::atomic<int>& state = out->state;
    std::chrono::milliseconds closeIdleAfter{ContentPlayer::kCloseIdleOutputAfter};
    std::chrono::milliseconds retryEvery{1000};
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex.
    std::unique_ptr<DeviceOwner> output; ///< made by the decode thread, which alone lets it go
    bool outputWanted = false;           ///< asked open (an idle output is closed)
    bool outputOpen = false;             ///< open as the owner last said
    bool awaitingOutput = false;         ///< to play once the output is open
    bool deviceLost = false;
    bool begun = false; ///< half a second was buffered and the output asked to start or stay paused
    std::chrono::steady_clock::time_point pausedAt{};
    bool stopRequested = false;
    bool playWanted = true;
    double pendingSeek = -1;
    float pendingSpeed = -1;
    std::string error;
    std::atomic<double> positionBase{0};
    std::atomic<double> durationSeconds{0};
    std::atomic<float> speed{1.0f};
    std::mutex decoderLock; // lets stop interrupt a read that waits for the network
    bool interrupted = false;

    void interrupt() {
        std::lock_guard guard(decoderLock);
        interrupted = true;
        if (decoder)
            decoder->interrupt();
    }

    /// Paused from now on. With `mutex` held.
    void markPaused() {
        state = Paused;
        pausedAt = std::chrono::steady_clock::now();
        wake.notify_all();
    }

    /// Asks for the output open and playing: Playing at once when it is open, else once it opens.
    /// With `mutex` held.
    void playOutput() {
        outputWanted = true;
        output->open(true);
        if (outputOpen) {
            state = Playing;
            awaitingOutput = false;
        } else {
            state = Loading;
            awaitingOutput = true;
        }
        wake.notify_all();
    }

    /// Has the decode thread start again at `seconds` (kept inside the stream); the status shows
    /// that position at once. With `mutex` held.
    void restartAt(double seconds) {
        const double duration = durationSeconds.load();
        if (duration > 0)
            seconds = std::min(seconds, std::max(duration - 0.25, 0.0));
        pendingSeek = std::max(seconds, 0.0);
        out->flushing = true;
        if (output)
            output->stop();
        awaitingOutput = false;
        state = Loading;
        positionBase = pendingSeek;
        out->framesPlayed = 0;
        wake.notify_all();
    }

    void fail(const std::string& text) {
        std::lock_guard lock(mutex);
        error = text;
        state = Failed;
    }

    uint32_t ringFrames() const { return out->ring->used() / out->channels; }
    uint32_t ringFree() const { return out->ring->freeRoom() / out->channels; }

    double position() const {
        return positionBase.load() +
               double(out->framesPlayed.load()) * speed.load() / double(std::max(out->sampleRate.load(), 1u));
    }

    /// What the output's owner says, on its own thread: the status shows it at the UI's next look.
    void onOutputNews(DeviceNews news) {
        std::lock_guard lock(mutex);
        switch (news) {
        case DeviceNews::Opened:
        case DeviceNews::Back:
            if (news == DeviceNews::Back)
                spdlog::info("audio: the output is back");
            outputOpen = true;
            deviceLost = false;
            if (awaitingOutput && playWanted && state == Loading)
                state = Playing;
            awaitingOutput = false;
            break;
        case DeviceNews::Lost:
            // Where it was stays: the ring and the decoder wait, and the output comes back as asked.
            spdlog::warn("audio: the output was lost with the sound server; waiting for it");
            outputOpen = false;
            deviceLost = true;
            break;
        case DeviceNews::Unplugged:
            // The chosen device went: the next open finds the system default.
            spdlog::warn("audio: the output device went; opening the default");
            outputOpen = false;
            if (outputWanted && output)
                output->open(state == Playing);
            break;
        case DeviceNews::Failed:
            outputOpen = false;
            deviceLost = false;
            error = "Couldn't open the audio output";
            state = Failed;
            stopRequested = true;
            break;
        }
        wake.notify_all();
    }

    std::unique_ptr<DeviceOwner> makeOutput() {
        DeviceOwner::Options options;
        options.thread = "player-out";
        SvAudioDeviceConfig& config = options.config;
        config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
        config.sampleRate = out->sampleRate.load();
        config.channels = out->channels;
        config.periodFrames = std::max(out->sampleRate.load() / kPeriodsPerSecond, 480u);
        config.bufferMs = kOutputBufferMs;
        config.dataCallback = &PlayerOutput::onData;
        config.user = out.get();
        config.streamName = "Voxlet";
        config.role = "music";
        options.keep = out;
        options.deviceName = [] {
            const auto name = resolveDevice(DeviceKind::Playback, outputDeviceName());
            return name ? *name : std::string();
        };
        options.retryEvery = retryEvery;
        // The owner's news lands here on its thread; a session gone by then hears nothing.
        options.news = [weak = weak_from_this()](DeviceNews news, SvAudioResult) {
            if (auto self = weak.lock())
                self->onOutputNews(news);
        };
        return std::make_unique<DeviceOwner>(std::move(options));
    }

    /// Writes what it can of `pending`; true when all of it is in the ring.
    bool writePending(std::vector<float>& pending, size_t& written) {
        while (written < pending.size()) {
            const uint32_t n = out->ring->write(pending.data() + written, uint32_t(pending.size() - written));
            if (n == 0)
                return false;
            written += n;
        }
        pending.clear();
        written = 0;
        return true;
    }

    /// Empties the ring of what a seek left behind; the callback plays silence meanwhile.
    void emptyRing() {
        std::lock_guard held(out->reader);
        float drop[1024];
        while (out->ring->read(drop, 1024) > 0) {
        }
    }

    void run(const std::string& source, double startSeconds) {
        {
            auto made = StreamDecoder::create(source);
            std::lock_guard guard(decoderLock);
            if (interrupted)
                return;
            decoder = std::move(made);
        }
        if (!decoder)
            return fail("Playback isn't available on this system yet");
        std::string openError;
        if (!decoder->open(source, openError))
            return fail(openError);
        if (startSeconds > 0)
            decoder->seek(startSeconds);
        out->channels = std::max(decoder->channels(), 1u);
        out->sampleRate = std::max(decoder->sampleRate(), 1u);
        durationSeconds = decoder->duration();
        positionBase = startSeconds;
        out->ring = std::make_unique<SpscRing<float>>(out->sampleRate.load() * 3 * out->channels);
        if (!out->ring->ok())
            return fail("Couldn't start playback");
        {
            // Opened now, stopped, so a device that won't open is said before the buffering ends.
            std::lock_guard lock(mutex);
            if (stopRequested)
                return;
            output = makeOutput();
            outputWanted = true;
            output->open(false);
        }
        decodeLoop();
        // The output closes on its own thread; its owner goes here, never on the window's thread.
        std::unique_ptr<DeviceOwner> closing;
        {
            std::lock_guard lock(mutex);
            closing = std::move(output);
        }
        if (closing)
            closing->close();
        closing.reset();
        std::lock_guard guard(decoderLock);
        decoder.reset();
    }

    void decodeLoop() {
        const uint32_t channels = out->channels;
        std::vector<float> buffer(size_t(channels) * kReadFrames), pending;
        size_t pendingWritten = 0;
        SpeedChanger changer(int(out->sampleRate.load()), int(channels), speed.load());
        bool decoderEnded = false;
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopRequested)
                break;
            const double seekTo = std::exchange(pendingSeek, -1.0);
            const float newSpeed = seekTo >= 0 ? std::exchange(pendingSpeed, -1.0f) : -1.0f;
            if (seekTo >= 0)
                begun = false;
            lock.unlock();
            if (seekTo >= 0) {
                decoder->seek(seekTo);
                emptyRing();
                {
                    std::lock_guard relock(mutex);
                    if (pendingSeek < 0) {
                        positionBase = seekTo;
                        out->framesPlayed = 0;
                        out->flushing = false;
                    }
                    if (newSpeed > 0)
                        speed = newSpeed;
                }
                changer.setSpeed(speed.load());
                pending.clear();
                pendingWritten = 0;
                decoderEnded = false;
                out->endOfStream = false;
            }
            const bool endOfStream = out->endOfStream.load();
            if (!endOfStream && writePending(pending, pendingWritten)) {
                if (decoderEnded) {
                    out->endOfStream = true;
                } else if (ringFree() >= kMinFreeFrames) {
                    const size_t n = decoder->read(buffer.data(), std::min(ringFree(), kReadFrames));
                    if (n > 0) {
                        changer.process(buffer.data(), int(n), pending);
                    } else {
                        decoderEnded = true;
                        if (decoder->failed())
                            spdlog::warn("audio: stream ended with a read error");
                        changer.flush(pending);
                    }
                    writePending(pending, pendingWritten);
                }
            }
            lock.lock();
            if (!begun && (ringFrames() >= out->sampleRate.load() / 2 || out->endOfStream) &&
                !stopRequested && pendingSeek < 0) {
                begun = true;
                if (playWanted)
                    playOutput();
                else
                    markPaused();
            }
            if (!(out->endOfStream || ringFree() < kMinFreeFrames) || stopRequested || pendingSeek >= 0)
                continue;
            // Nothing to decode: a finished stream and one paused past a while give their output up
            // and sleep until they are asked for something; a playing one looks again shortly.
            const auto now = std::chrono::steady_clock::now();
            if (begun && outputWanted &&
                (state == Finished || (state == Paused && now - pausedAt >= closeIdleAfter))) {
                outputWanted = false;
                outputOpen = false;
                output->close();
            }
            if (!outputWanted)
                wake.wait(lock);
            else if (state == Paused && begun)
                wake.wait_until(lock, pausedAt + closeIdleAfter);
            else
                wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
};

ContentPlayer::ContentPlayer(std::chrono::milliseconds closeIdleOutputAfter)
    : m_closeIdleOutputAfter(closeIdleOutputAfter) {}

ContentPlayer::~ContentPlayer() {
    stop();
    m_threads.clear(); // joins: every one was interrupted by its stop
}

void ContentPlayer::open(const std::string& source, double startSeconds) {
    stop();
    auto session = std::make_shared<Session>();
    session->closeIdleAfter = m_closeIdleOutputAfter;
    session->retryEvery = m_retryEvery;
    session->out->volume = m_volume;
    session->speed = m_speed;
    m_session = session;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back({ended, NamedThread("audio-decode", [session, source, startSeconds, ended]() mutable {
                             session->run(source, startSeconds);
                             session.reset(); // the output's owner goes here, not on the window's thread
                             *ended = true;
                         })});
}

void ContentPlayer::joinEnded() {
    std::erase_if(m_threads, [](const DecodeThread& t) { return t.ended->load(); });
}

void ContentPlayer::play() {
    auto s = m_session;
    if (!s)
        return;
    std::lock_guard lock(s->mutex);
    s->playWanted = true;
    if (s->state == Finished) {
        s->restartAt(0);
    } else if (s->state == Paused && s->output) {
        s->playOutput();
    }
}

void ContentPlayer::pause() {
    auto s = m_session;
    if (!s)
        return;
    std::lock_guard lock(s->mutex);
    s->playWanted = false;
    s->awaitingOutput = false;
    if (s->output && (s->state == Playing || (s->state == Loading && s->begun))) {
        // Paused in place: what the server holds plays on after the resume.
        s->output->pause(true);
        s->markPaused();
    }
}

void ContentPlayer::stop() {
    auto s = std::move(m_session);
    m_session.reset();
    if (s) {
        {
            std::lock_guard lock(s->mutex);
            s->stopRequested = true;
            if (s->output)
                s->output->stop();
            s->wake.notify_all();
        }
        s->interrupt();
    }
    // Not joined here: the thread may still be inside a request to a host that never answers. It
    // ends on its own once the interrupt reaches it, and is joined later or when the player goes.
    joinEnded();
}

void ContentPlayer::seek(double seconds) {
    auto s = m_session;
    if (!s || std::isnan(seconds))
        return;
    std::lock_guard lock(s->mutex);
    if (s->state == Failed)
        return;
    if (s->state == Finished)
        s->playWanted = true;
    s->restartAt(seconds);
}

void ContentPlayer::setSpeed(float speed) {
    speed = std::isnan(speed) ? 1.0f : std::clamp(speed, 0.5f, 2.0f);
    if (speed == m_speed)
        return;
    m_speed = speed;
    auto s = m_session;
    if (!s)
        return;
    std::lock_guard lock(s->mutex);
    if (s->state == Failed)
        return;
    if (!s->output) { // the decode loop, not begun yet, takes it as it starts
        s->speed = speed;
        return;
    }
    s->pendingSpeed = speed;
    if (s->state != Finished)
        s->restartAt(s->position());
}

void ContentPlayer::setVolume(float volume) {
    m_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (m_session)
        m_session->out->volume = m_volume;
}

ContentPlayer::Status ContentPlayer::status() const {
    Status out;
    const auto& s = m_session;
    if (!s)
        return out;
    out.state = s->state.load();
    out.duration = s->durationSeconds.load();
    out.position = s->position();
    if (out.duration > 0)
        out.position = std::min(out.position, out.duration);
    std::lock_guard lock(s->mutex);
    out.deviceLost = s->deviceLost;
    if (out.state == Failed)
        out.error = s->error;
    return out;
}

void ContentPlayer::reopenOutput() {
    auto s = m_session;
    if (!s)
        return;
    std::lock_guard lock(s->mutex);
    if (s->output && s->outputWanted)
        s->output->reopen();
}

} // namespace sonvela::audio
