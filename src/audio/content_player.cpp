#include "audio/content_player.h"

#include "audio/device_choice.h"
#include "audio/stream_decoder.h"
#include "platform/audio/audio_device.h"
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

} // namespace

struct ContentPlayer::Session {
    std::unique_ptr<StreamDecoder> decoder;
    std::unique_ptr<SpscRing<float>> ring;
    SvAudioDevice* device = nullptr;
    bool deviceOpen = false;
    bool contextHeld = false;
    bool begun = false;        ///< the decode loop has opened the output once
    bool resumeWanted = false; ///< play on a paused stream whose output was closed
    std::chrono::steady_clock::time_point pausedAt{};
    std::chrono::milliseconds closeIdleAfter{ContentPlayer::kCloseIdleOutputAfter};
    uint32_t channels = 2;
    std::atomic<uint32_t> sampleRate{48000};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool playWanted = true;
    double pendingSeek = -1;
    float pendingSpeed = -1;
    std::atomic<int> state{Loading};
    std::atomic<uint64_t> framesPlayed{0};
    std::atomic<double> positionBase{0};
    std::atomic<double> durationSeconds{0};
    std::atomic<bool> endOfStream{false};
    std::atomic<float> volume{1.0f};
    std::atomic<float> speed{1.0f};
    std::string error;
    std::mutex decoderLock; // lets stop interrupt a read that waits for the network
    bool interrupted = false;

    void interrupt() {
        std::lock_guard guard(decoderLock);
        interrupted = true;
        if (decoder)
            decoder->interrupt();
    }

    ~Session() {
        sv_audio_device_close(device);
        if (contextHeld)
            sv_audio_context_release();
    }

    /// Paused from now on. With `mutex` held.
    void markPaused() {
        state = Paused;
        pausedAt = std::chrono::steady_clock::now();
        wake.notify_all();
    }

    /// Closes the output of an idle stream, and with the last one SDL's audio, so nothing writes
    /// silence meanwhile. With `mutex` held; the device callback takes no lock.
    void closeOutput() {
        if (!deviceOpen)
            return;
        sv_audio_device_close(device);
        device = nullptr;
        deviceOpen = false;
        if (contextHeld) {
            sv_audio_context_release();
            contextHeld = false;
        }
    }

    /// Opens the output again when it was closed for idleness; false when it won't open, and the
    /// stream has failed. With `mutex` held.
    bool ensureOutput() {
        if (deviceOpen)
            return true;
        deviceOpen = openOutputDevice();
        if (!deviceOpen) {
            error = "Couldn't open the audio output";
            state = Failed;
            stopRequested = true;
        }
        return deviceOpen;
    }

    /// Has the decode thread start again at `seconds` (kept inside the stream); the status shows
    /// that position at once. With `mutex` held.
    void restartAt(double seconds) {
        const double duration = durationSeconds.load();
        if (duration > 0)
            seconds = std::min(seconds, std::max(duration - 0.25, 0.0));
        pendingSeek = std::max(seconds, 0.0);
        if (deviceOpen)
            sv_audio_device_stop(device);
        state = Loading;
        positionBase = pendingSeek;
        framesPlayed = 0;
        wake.notify_all();
    }

    void fail(const std::string& text) {
        std::lock_guard lock(mutex);
        error = text;
        state = Failed;
    }

    uint32_t ringFrames() const { return ring->used() / channels; }
    uint32_t ringFree() const { return ring->freeRoom() / channels; }

    double position() const {
        return positionBase.load() +
               double(framesPlayed.load()) * speed.load() / double(std::max(sampleRate.load(), 1u));
    }

    /// Called on the device thread: only moves samples and counts them.
    static void onDeviceData(void* user, float* output, const float*, uint32_t frames) {
        auto* s = static_cast<Session*>(user);
        const uint32_t want = frames * s->channels;
        const uint32_t got = s->ring->read(output, want);
        const float v = s->volume.load(std::memory_order_relaxed);
        if (v < 0.999f)
            for (uint32_t i = 0; i < got; ++i)
                output[i] *= v;
        s->framesPlayed.fetch_add(got / s->channels, std::memory_order_relaxed);
        if (got == 0 && s->endOfStream.load() && s->state.load() == Playing)
            s->state = Finished;
    }

    /// With `mutex` held.
    bool openOutputDevice() {
        if (!contextHeld) {
            if (sv_audio_context_acquire() != SV_AUDIO_OK)
                return false;
            contextHeld = true;
        }
        const auto name = resolveDevice(DeviceKind::Playback, outputDeviceName());
        SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
        config.deviceName = name ? name->c_str() : nullptr;
        config.sampleRate = sampleRate.load();
        config.channels = channels;
        config.periodFrames = std::max(sampleRate.load() / kPeriodsPerSecond, 480u);
        config.dataCallback = &Session::onDeviceData;
        config.user = this;
        return sv_audio_device_open(&config, &device) == SV_AUDIO_OK;
    }

    /// Writes what it can of `pending`; true when all of it is in the ring.
    bool writePending(std::vector<float>& pending, size_t& written) {
        while (written < pending.size()) {
            const uint32_t n = ring->write(pending.data() + written, uint32_t(pending.size() - written));
            if (n == 0)
                return false;
            written += n;
        }
        pending.clear();
        written = 0;
        return true;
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
        channels = std::max(decoder->channels(), 1u);
        sampleRate = std::max(decoder->sampleRate(), 1u);
        durationSeconds = decoder->duration();
        positionBase = startSeconds;
        ring = std::make_unique<SpscRing<float>>(sampleRate.load() * 3 * channels);
        if (!ring->ok())
            return fail("Couldn't start playback");
        {
            std::lock_guard lock(mutex);
            deviceOpen = openOutputDevice();
            begun = deviceOpen;
        }
        if (!deviceOpen)
            return fail("Couldn't open the audio output");

        std::vector<float> buffer(size_t(channels) * kReadFrames), pending;
        size_t pendingWritten = 0;
        SpeedChanger changer(int(sampleRate.load()), int(channels), speed.load());
        bool decoderEnded = false, started = false;
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopRequested)
                break;
            if (std::exchange(resumeWanted, false) && state == Paused && playWanted) {
                if (!ensureOutput())
                    break;
                if (sv_audio_device_start(device) == SV_AUDIO_OK)
                    state = Playing;
            }
            const double seekTo = std::exchange(pendingSeek, -1.0);
            const float newSpeed = seekTo >= 0 ? std::exchange(pendingSpeed, -1.0f) : -1.0f;
            lock.unlock();
            if (seekTo >= 0) {
                decoder->seek(seekTo);
                float drop[1024];
                while (ring->read(drop, 1024) > 0) {
                }
                {
                    std::lock_guard relock(mutex);
                    if (pendingSeek < 0) {
                        positionBase = seekTo;
                        framesPlayed = 0;
                    }
                    if (newSpeed > 0)
                        speed = newSpeed;
                }
                changer.setSpeed(speed.load());
                pending.clear();
                pendingWritten = 0;
                decoderEnded = started = false;
                endOfStream = false;
            }
            if (!endOfStream && writePending(pending, pendingWritten)) {
                if (decoderEnded) {
                    endOfStream = true;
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
            if (!started && (ringFrames() >= sampleRate.load() / 2 || endOfStream) && !stopRequested &&
                pendingSeek < 0) {
                started = true;
                if (playWanted && !ensureOutput())
                    break;
                if (playWanted && sv_audio_device_start(device) == SV_AUDIO_OK)
                    state = Playing;
                else
                    markPaused();
            }
            if (!(endOfStream || ringFree() < kMinFreeFrames) || stopRequested || pendingSeek >= 0 ||
                resumeWanted)
                continue;
            // Nothing to decode: a finished stream and one paused past a while give their output up
            // and sleep until they are asked for something; a playing one looks again shortly.
            const auto now = std::chrono::steady_clock::now();
            if (started && (state == Finished || (state == Paused && now - pausedAt >= closeIdleAfter)))
                closeOutput();
            if (!deviceOpen)
                wake.wait(lock);
            else if (state == Paused && started)
                wake.wait_until(lock, pausedAt + closeIdleAfter);
            else
                wake.wait_for(lock, std::chrono::milliseconds(20));
        }
        lock.unlock();
        std::lock_guard guard(decoderLock);
        decoder.reset();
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
    session->volume = m_volume;
    session->speed = m_speed;
    m_session = session;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back({ended, NamedThread("audio-decode", [session, source, startSeconds, ended]() mutable {
                             session->run(source, startSeconds);
                             session.reset(); // the device closes here, not on the window's thread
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
        s->pendingSeek = 0;
        if (s->deviceOpen)
            sv_audio_device_stop(s->device);
        s->state = Loading;
        s->positionBase = 0;
        s->framesPlayed = 0;
        s->wake.notify_all();
    } else if (s->state == Paused && s->deviceOpen) {
        sv_audio_device_start(s->device);
        s->state = Playing;
    } else if (s->state == Paused && s->begun) {
        // Its output was closed while it waited: the decode thread opens it again.
        s->resumeWanted = true;
        s->wake.notify_all();
    }
}

void ContentPlayer::pause() {
    auto s = m_session;
    if (!s)
        return;
    std::lock_guard lock(s->mutex);
    s->playWanted = false;
    s->resumeWanted = false;
    if (s->deviceOpen && s->state == Playing) {
        sv_audio_device_stop(s->device);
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
            if (s->deviceOpen)
                sv_audio_device_stop(s->device);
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
    if (!s->begun) {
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
        m_session->volume = m_volume;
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
    if (out.state == Failed) {
        std::lock_guard lock(s->mutex);
        out.error = s->error;
    }
    return out;
}

void ContentPlayer::reopenOutput() {
    auto s = m_session;
    if (!s)
        return;
    std::lock_guard lock(s->mutex);
    if (!s->deviceOpen)
        return;
    const bool wasStarted = s->state == Playing || s->state == Finished;
    sv_audio_device_close(s->device);
    s->device = nullptr;
    if (!s->openOutputDevice()) {
        s->deviceOpen = false;
        s->error = "Couldn't open the audio output";
        s->state = Failed;
        s->stopRequested = true;
        s->wake.notify_all();
        return;
    }
    if (wasStarted)
        sv_audio_device_start(s->device);
}

} // namespace sonvela::audio
