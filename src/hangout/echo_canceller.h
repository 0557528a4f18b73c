#pragma once
// Removes the hangout's own output from the microphone: the stage's output tap feeds a far-end ring
// on the engine's device thread, and every microphone chunk on the pump thread first runs the far
// backlog through the processing module and then, when enabled, is cleaned in place.
// Threads: the UI thread (construction, setup, available, enabled, setPaused), the device thread
// (onOutput) and
// the pump thread (processNear). The ring between the last two has one producer and one consumer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace sonvela::hangout {

inline constexpr uint32_t kEchoRate = 48000;
inline constexpr uint32_t kEchoChunkFrames = 480;
inline constexpr uint32_t kEchoRingFrames = 48000;
inline constexpr uint32_t kEchoBacklogFrames = 960;
inline constexpr int kEchoStreamDelayMs = 40;

/// The audio processing module: echo cancellation and high-pass filter on, noise suppression and gain
/// control off, 48000 Hz mono in 480-frame chunks. Its calls may throw std::exception.
class EchoModule {
public:
    virtual ~EchoModule() = default;
    /// One chunk of what is being played, as the reference.
    virtual void processReverseStream(const int16_t* samples, size_t frames) = 0;
    virtual void setStreamDelayMs(int delay) = 0;
    /// One microphone chunk, replaced by the cleaned samples.
    virtual void processStream(int16_t* samples, size_t frames) = 0;
};

/// The module over the WebRTC audio processing library; throws std::runtime_error when it can't be made.
std::unique_ptr<EchoModule> makeWebRtcEchoModule();

class EchoCanceller {
public:
    /// Makes the module; may throw std::exception.
    using ModuleFactory = std::function<std::unique_ptr<EchoModule>()>;

    EchoCanceller();
    explicit EchoCanceller(ModuleFactory factory);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    /// Creates the module when there is none; whether cancellation is available. UI thread.
    bool setup();
    /// The module exists, never failed, and the ring was made.
    bool available() const;
    /// Runs the far backlog through the module and, when enabled, cleans the chunk in place. Pump thread.
    void processNear(short* samples, size_t frames);
    /// The stage's output tap; `user` is the EchoCanceller. Device thread: no lock, allocation or log.
    static void onOutput(float* block, uint32_t frames, uint32_t channels, void* user);

    /// While the microphone is paused the far end isn't kept, and what the stage played before the
    /// pause never reaches the module after it: the first chunks after it are cleaned against what
    /// plays then. UI thread.
    void setPaused(bool paused);

    /// Cancel the echo in the microphone stream; written on the UI thread.
    std::atomic<bool> enabled{false};

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::hangout
