#pragma once
// The road of one track's frames: a source or a test feeds it, every open stream on the track reads
// its own bounded queue. A full queue drops its oldest frame, as a live stream would.

#include "hangout/rtc/audio_frame.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace sonvela::rtc {

/// One reader's queue of frames; closing it wakes a blocked read.
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

    void push(const AudioFrame& frame);
    void push(AudioFrame&& frame);
    /// Blocks until a frame arrives (true) or the queue is closed or ended (false).
    bool pop(AudioFrame& out);
    /// Wakes a blocked pop; every later pop returns false at once.
    void close();
    /// Lets queued frames be read, then pops return false.
    void end();
    /// Takes every queued frame without waiting.
    std::vector<AudioFrame> takeAll();

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<AudioFrame> m_frames;
    std::size_t m_capacity;
    bool m_closed = false;
    bool m_ended = false;
};

/// Hands every frame to each queue still attached.
class FrameFeed {
public:
    void attach(const std::shared_ptr<FrameQueue>& queue);
    void feed(const AudioFrame& frame);
    /// The same; the last queue takes the frame without a copy.
    void feed(AudioFrame&& frame);
    /// Ends every attached queue (the track went away); later attaches end at once.
    void end();

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<FrameQueue>> m_queues;
    bool m_ended = false;
};

} // namespace sonvela::rtc
