#pragma once
// The microphone as a steady stream of 10 ms chunks: 480 frames of 16-bit mono at 48000 Hz, handed to
// one consumer on the capture's own pump thread. Between the device thread and the pump lies a
// lock-free ring of one second; on overflow the newest input is lost and the oldest second kept.
// The device itself is opened, paused and closed by its owner (`audio::DeviceOwner`, thread
// "mic-device"), so no call here waits for the sound server; a device lost with its server is
// opened again by itself. openBehind, setPaused, stop and the destructor run on one thread (the UI
// thread), never from the consumer. While paused (a muted microphone) the device is paused too (a
// sound server's stream corked), and the pump sleeps: nothing is captured or handed on until it
// goes on.

#include "core/named_thread.h"
#include "platform/audio/device_owner.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::hangout {

inline constexpr uint32_t kMicRate = 48000;
inline constexpr uint32_t kMicChunkFrames = 480;
inline constexpr uint32_t kMicRingFrames = 48000;
/// A sound server hands the microphone over a chunk at a time, from a stream of its own.
inline constexpr uint32_t kMicBufferMs = 40;
/// What a sound server hands over at a time: two chunks, which halves its wake-ups and the
/// stream's, and holds the first chunk of each back by at most one chunk more.
inline constexpr uint32_t kMicFragmentFrames = 2 * kMicChunkFrames;

class MicCapture {
public:
    /// Called on the pump thread with the pump's own buffer and its frame count (always 480); it may
    /// change the samples in place and must not stop, reopen or destroy this capture.
    using Consumer = std::function<void(short*, size_t)>;
    /// What became of the device, told on its owner's thread.
    using News = std::function<void(audio::DeviceNews)>;

    MicCapture();
    ~MicCapture();
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    /// (Re)opens on the named input (empty or unknown: the system default) and returns at once: the
    /// device opens on its owner's thread, and `news` hears how it went (a device that fails leaves
    /// `running` false). A sentence for the user when nothing could even be asked (called from the
    /// consumer, no memory).
    std::optional<std::string> openBehind(const std::string& device, Consumer consumer, News news = {});
    /// As openBehind, then waits for the device's first news (a few seconds at most): a sentence for
    /// the user when it failed. For threads that may wait on a device, never the UI thread.
    std::optional<std::string> open(const std::string& device, Consumer consumer);
    /// How often a device lost with its sound server is tried again (tests make it short).
    void setRetryEvery(std::chrono::milliseconds every) { m_retryEvery = every; }
    /// Stops delivery and releases everything; level goes to 0. Safe when nothing is open. Refused
    /// (the capture keeps running) when called from the consumer, which would join its own thread.
    void stop();
    /// Pauses the capture, or lets it go on, without waiting for the device; kept across opens.
    /// What was captured before a pause is never handed on after it, so the first chunk after it is
    /// new input, there a chunk's length after the device goes on. The level is 0 while paused.
    void setPaused(bool paused);
    bool paused() const;

    /// True from an open until stop, or until the device failed to open.
    std::atomic<bool> running{false};
    /// The input's peak over the last window of at least 100 ms.
    std::atomic<float> level{0.0f};
    /// Frames captured and not yet handed to the consumer; 0 while stopped. Any thread, the
    /// consumer's included.
    uint32_t waiting() const;

    struct Impl;

private:
    void pump();
    bool onPumpThread() const;

    std::unique_ptr<Impl> m_impl;
    Consumer m_consumer;
    std::unique_ptr<audio::DeviceOwner> m_device;
    NamedThread m_thread;
    std::chrono::milliseconds m_retryEvery{1000};
};

} // namespace sonvela::hangout
