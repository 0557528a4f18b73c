#pragma once
// Everything heard of a hangout: the spatial engine, run for one joined hangout, with one voice per
// remote person on an arc in front of the listener (or flat in stereo), the hangout sounds, the
// program's other short sounds while a hangout runs, and a tap of the played output for the echo
// canceller. Every operation runs on the UI thread; only Voice::push runs on the room's thread that
// delivers the voice's frames. The
// engine starts without its HRTF set, which takes a good part of a second to read: the set is
// built on the executor's pool and handed in on the UI thread, and placed voices are heard
// unfiltered until then.

#include "core/cancel_token.h"
#include "hangout/voice.h"
#include "platform/audio/device_owner.h"
#include "purlbeam/purlbeam.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvela {
class Executor;
}

namespace sonvela::audio {
class SoundPack;
}

namespace sonvela::hangout {

inline constexpr uint32_t kStageSampleRate = 48000;
inline constexpr uint32_t kStageSources = 64;
inline constexpr uint32_t kStageMaxOutputs = 64;
inline constexpr const char* kHangoutSoundPrefix = "hangouts/";
inline constexpr const char* kHangoutSoundSuffix = ".wav";
inline constexpr float kArcRadius = 1.5f;
inline constexpr float kArcStepDegrees = 50.0f;
inline constexpr float kArcMaxSpreadDegrees = 150.0f;
// The library's jitter buffer already smooths the network; this lead only covers its threads handing
// frames over late, so that what is heard stays close to when the library gave it.
// The low mark is the least lead: each voice raises it, by 20 ms at most, to what its frames' jitter
// and the device's largest request need.
inline constexpr uint32_t kVoiceLatencyMs = 100;
inline constexpr uint32_t kVoiceLowMarkMs = 20;
// What the device is asked for: 10 ms at a time, from a buffer of 40 ms, a voice room's size. A sound
// server that holds only a period starves the stream at the first delay; a larger one would only
// delay every voice.
inline constexpr uint32_t kDevicePeriodFrames = 480;
inline constexpr uint32_t kDeviceBufferMs = 40;
// Of that buffer only 20 ms wait on a sound server, which still rides over a wake-up 10 ms late:
// each voice's lead already covers its frames' jitter, and a full buffer behind it would only delay
// every voice more. The buffer's size still sets the server's own wake-ups.
inline constexpr uint32_t kDeviceQueueMs = 20;
static_assert(kDeviceQueueMs < kDeviceBufferMs);
inline constexpr float kVoiceMaxDistance = 1000.0f;

/// Where a voice sits: x to the listener's right, z ahead negative (the listener faces -z).
struct ArcPoint {
    float angleDegrees = 0;
    float x = 0;
    float z = 0;
};

/// The place of the index-th of count voices on the arc, the first leftmost.
ArcPoint arcPoint(size_t index, size_t count);

/// What the member hears when the engine refuses to start with `code`: a sentence, never the code.
std::string stageStartFailure(PbResult code);

class Stage {
public:
    /// The block the device plays, handed on the device thread; the echo canceller's far end.
    struct OutputTap {
        PbOutputTap callback = nullptr;
        void* user = nullptr;
    };

    /// The output device as the engine reports it.
    struct DeviceStats {
        std::string backend;
        uint32_t sampleRate = 0;
        uint32_t periodFrames = 0;
        uint32_t periods = 0;
        uint32_t maxRequest = 0; ///< largest request since the previous read (the engine resets it)
        /// The device's clock against the steady one, read from the end of its first request on.
        double driftPpm = 0;
        double seconds = 0; ///< what the clock was read over
        uint32_t queueMs = 0; ///< what waits on the sound server now; 0: the device keeps no queue
        uint32_t queueRaises = 0;
    };

    /// Builds an HRTF set for the rate as pb_hrtf_set_build does with the default set (a test counts
    /// the sets built this way).
    using HrtfBuilder = std::function<PbResult(uint32_t sampleRate, PbHrtfSet** set)>;
    /// Told what became of the output device of a stage that opens it behind, on the device's own
    /// thread (never after stop has returned).
    using DeviceListener = std::function<void(audio::DeviceNews)>;

    /// The executor builds the HRTF set on its pool, with `buildHrtf` (empty: the engine's default
    /// set), and brings it back to the UI thread.
    explicit Stage(Executor& executor, HrtfBuilder buildHrtf = {})
        : m_executor(executor), m_buildHrtf(std::move(buildHrtf)) {}
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    /// Starts the engine on the named output (empty: the system default) with the tap; a sentence
    /// for the user on failure. A started stage stays as it is. With openDeviceBehind, the start
    /// waits for no device: the device opens on its own thread, opens again after a loss, and the
    /// listener hears how it went.
    std::optional<std::string> start(const std::string& output, OutputTap tap);
    void openDeviceBehind(DeviceListener listener) {
        m_deviceLater = true;
        m_deviceListener = std::move(listener);
    }
    /// Forgets every voice and sound and shuts the engine down.
    void stop();
    /// Moves the engine to the named output; empty means the system default.
    void setOutput(const std::string& name);
    std::optional<DeviceStats> deviceStats() const;
    /// Clipped output samples since the engine started; 0 when stopped.
    uint64_t clipCount() const;
    std::vector<std::pair<std::string, Voice::Stats>> voiceStats() const;

    /// Loads the pack's "hangouts/*.wav" entries under their bare names ("join-stage").
    void loadSounds(const audio::SoundPack& pack);
    /// Plays a loaded hangout sound once at the stage's volume.
    void playSound(const std::string& key, float volume);
    /// Plays a program sound by its pack name, loading its bytes once; false when the engine did not
    /// take it (the caller then plays it another way).
    bool playClip(const std::string& name, const std::function<std::optional<std::vector<uint8_t>>()>& loader,
                  float volume);

    /// The person's voice, made when there is none.
    std::shared_ptr<Voice> addVoice(const std::string& identity, bool centred);
    void removeVoice(const std::string& identity);
    /// Releases and forgets every voice.
    void removeVoices();
    /// The person's voice, or empty.
    std::shared_ptr<Voice> voice(const std::string& identity) const;

    void setCentred(const std::string& identity, bool centred);
    void setSpatial(bool on);
    /// Clamped to 0..1; scales voices and hangout sounds, not clips.
    void setVolume(float volume);

    bool started() const { return m_started; }
    /// Placed voices are filtered for the two ears: the HRTF set of this start has come.
    bool hrtfReady() const { return m_hrtfReady; }
    bool spatial() const { return m_spatial; }
    float volume() const { return m_volume; }
    /// The identities in arc order.
    const std::map<std::string, std::shared_ptr<Voice>>& voices() const { return m_voices; }
    const std::vector<std::string>& sounds() const { return m_sounds; }
    const std::vector<std::string>& clips() const { return m_clips; }

private:
    static void onDevice(int32_t event, void* user);
    void logOutput(const std::string& label);
    void loadHrtf();
    void arrange();
    void placeVoice(Voice& voice, size_t index, size_t count);
    PbHandle createVoice(float x, float z, bool twoD);

    Executor& m_executor;
    HrtfBuilder m_buildHrtf;
    CancelToken m_hrtfLoad; ///< cancelled by stop, so a set built for an earlier start is dropped
    bool m_hrtfReady = false;
    bool m_started = false;
    bool m_deviceLater = false;
    DeviceListener m_deviceListener;
    bool m_spatial = false;
    float m_volume = 1.0f;
    std::map<std::string, std::shared_ptr<Voice>> m_voices;
    std::vector<std::string> m_sounds;
    std::vector<std::string> m_clips;
};

} // namespace sonvela::hangout
