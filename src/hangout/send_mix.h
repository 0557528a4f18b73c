#pragma once
// What the member sends into the room: each 10 ms microphone chunk (after echo cancellation) scaled
// by the microphone gain, joined by the extra sources (other capture devices, or one program's
// sound), brought to stereo, held under full scale by a limiter, and returned as 16-bit samples.
// mix runs on the microphone pump thread and never waits: it takes the one mutex with a try-lock.
// Everything else runs on the UI thread, which alone changes the sources and the open captures.

#include "hangout/hangout_audio_prefs.h"
#include "platform/audio/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::hangout {

inline constexpr uint32_t kSendRingFrames = 48000;
inline constexpr uint32_t kSendBacklogLimit = 1920; ///< above this much waiting, cut back
inline constexpr uint32_t kSendBacklogKept = 960;   ///< to this much

class SendMix {
public:
    /// One open extra source: it writes stereo float frames at 48000 Hz into its ring from a thread of
    /// its own, and mix drains the ring. The device and program kinds derive from it; tests fake it.
    class Capture {
    public:
        /// Health values as refresh reads them.
        enum Health { Starting = 0, Capturing = 1, Failed = 2, Ended = 3 };

        Capture();
        virtual ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        /// Opens the source; a lower-case failure text ("isn't connected") otherwise.
        virtual std::optional<std::string> open(const std::string& name,
                                                std::optional<unsigned> processId) = 0;
        virtual int health() const = 0;
        virtual std::string failureText() const = 0;
        /// A block of interleaved stereo frames from the source's thread.
        void onData(const float* frames, unsigned frameCount);

        std::string name;
        int state = Capturing; ///< the last health refresh saw
        std::atomic<float> gain{1.0f};
        std::atomic<float> level{0.0f}; ///< peak since the last resetLevel
        std::optional<unsigned> processId;
        audio::SpscRing<float> ring; ///< interleaved stereo, at most one second
    };

    /// Makes the capture of one source kind (not yet opened).
    using CaptureFactory = std::function<std::unique_ptr<Capture>(ExtraInput::Kind)>;
    /// A program's root process id by its file name (findAppProcess).
    using ProcessFinder = std::function<std::optional<uint32_t>(const std::string&)>;

    /// What the screens show of one source.
    struct SourceState {
        enum { Off = 0, NotRunning = 1, Opening = 2, Sending = 3, Failed = 4 };
        int state = Off;
        std::string detail;
    };
    struct RefreshReport {
        std::vector<std::string> opened;
        std::vector<std::pair<std::string, std::string>> failed;
        std::vector<std::string> stopped;
        std::vector<std::string> restarted;
    };
    struct HealthReport {
        std::vector<std::string> sending;
        std::vector<std::string> stopped;
    };

    /// The real sources: capture devices through the audio layer, programs through the sound server.
    explicit SendMix(size_t channels);
    SendMix(size_t channels, CaptureFactory factory, ProcessFinder finder);
    ~SendMix();
    SendMix(const SendMix&) = delete;
    SendMix& operator=(const SendMix&) = delete;

    /// Pump thread only: frames of `channels` interleaved samples, overwritten by the next call.
    const std::vector<short>& mix(const short* mic, size_t frames);

    /// False when a source of that name exists.
    bool addSource(ExtraInput input);
    void removeSource(const std::string& name);
    void setSources(std::vector<ExtraInput> inputs);
    void setSourceEnabled(const std::string& name, bool enabled);
    /// Clamped to 0..2.
    void setSourceGain(const std::string& name, float gain);
    /// Extra sources are open only while active.
    void setActive(bool active);
    SourceState sourceState(const std::string& name) const;
    float level(const std::string& name) const;
    void resetLevel(const std::string& name);
    /// Active with at least one capture sending.
    bool isSending() const;
    /// Follows each capture's health; every session tick while active.
    RefreshReport refresh();
    /// Reopens the sources that can come back; every 5 s while active.
    HealthReport checkHealth();

    const std::vector<ExtraInput>& sources() const { return m_sources; }
    bool active() const { return m_active; }
    size_t channels() const { return m_channels; }
    float limiterGain() const { return m_limiterGain; }
    /// The lock mix tries for each chunk; held by the UI thread only to change the list of captures.
    std::mutex& capturesMutex() { return m_capturesMutex; }

    std::atomic<float> micGain{1.0f}; ///< 0..2
    std::atomic<bool> micMuted{false};

private:
    std::optional<std::string> openSource(const ExtraInput& source);
    void closeSource(const std::string& name);
    void closeAll();
    std::optional<std::string> noteFailure(const std::string& name, const std::string& text);
    ExtraInput* findSource(const std::string& name);
    const Capture* findCapture(const std::string& name) const;

    size_t m_channels;
    CaptureFactory m_factory;
    ProcessFinder m_finder;
    std::vector<ExtraInput> m_sources;
    std::map<std::string, std::string> m_failures;
    std::set<std::string> m_restarting;
    bool m_active = false;
    std::mutex m_capturesMutex;
    std::vector<std::unique_ptr<Capture>> m_captures;
    std::vector<float> m_mixBuffer;
    std::vector<short> m_out;
    float m_limiterGain = 1.0f;
};

/// The capture of one source kind as the program runs it.
std::unique_ptr<SendMix::Capture> makeSendCapture(ExtraInput::Kind kind);

} // namespace sonvela::hangout
