#pragma once
// The microphone's way into the library: a tap on the room's audio source that turns each
// captured frame into a capture request, on the capturing thread, once the library's word on the
// frame before has come (a bounded wait). The library may read the samples after the request
// returns, so the frame itself is kept until its answer comes; at most a tenth of a second of
// frames may wait so. Where the client keeps the frames in order itself and takes their samples
// at once (the LiveKit host's link), each frame just goes.

#include "hangout/rtc/audio_source.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace sonvela::rtc::livekit {

class Client;
class Pending;

class MicTap final : public AudioSource::Tap {
public:
    /// Captures go to that source of that run of the library (Client::call).
    MicTap(std::shared_ptr<Client> client, std::uint64_t sourceHandle, std::uint64_t run);

    /// Throws std::runtime_error when the frame can't be handed over, or when the library refused
    /// the frame before it; that frame is then lost. Waits at most `timeoutMs` for the frame before.
    void capture(AudioFrame frame, int timeoutMs) override;
    /// No capture reaches the library after this returns (one in its request is waited for).
    void close();
    /// While the track is muted its frames stay here: the library would only encode silence and
    /// send it. The track stays published, so the first frame after an unmute goes at once. A mute
    /// first hands the library `kMuteSilenceFrames` frames of silence after the last frame sent, so
    /// the far end decodes the sound ending rather than conceal a stream that stopped mid-word.
    /// Waits at most `timeoutMs` for the frame before the silence, and returns once the silence
    /// has had `kMuteSilenceLead` to leave, so that the library's mute, told next, comes after it.
    void setMuted(bool muted, int timeoutMs = 20);

    static constexpr int kMuteSilenceFrames = 3;
    static constexpr std::chrono::milliseconds kMuteSilenceLead{30};

private:
    struct InFlight;

    // Hands the frame on once the library's word on the one before is in; m_sendMutex held.
    void send(AudioFrame frame, int timeoutMs);

    const std::shared_ptr<Client> m_client;
    const std::uint64_t m_run;
    const std::uint64_t m_sourceHandle;
    std::shared_mutex m_mutex;
    bool m_closed = false;
    std::atomic<bool> m_muted{false};
    std::mutex m_sendMutex; ///< frames go one sender at a time, so silence never overtakes sound
    AudioFrame m_lastShape; ///< the last frame sent, emptied: the shape the silence takes
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
    std::mutex m_previousMutex;
    std::shared_ptr<Pending> m_previous; ///< the last frame's answer, read at the next capture
};

} // namespace sonvela::rtc::livekit
