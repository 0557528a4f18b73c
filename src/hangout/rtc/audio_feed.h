#pragma once
// The road of one track's frames: a source or a test feeds it, every open stream on the track reads
// its own bounded queue, or takes each frame as it comes through a sink. A full queue drops its
// oldest frame, as a live stream would.

#include "hangout/rtc/audio_frame.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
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

/// A reader with no queue and no thread of its own: its handler takes each frame on the thread that
/// feeds it, so it must not block. Spares a thread and a wake-up per frame on every voice.
class FrameSink {
public:
    using Handler = std::function<void(const AudioFrameView&)>;

    explicit FrameSink(Handler handler) : m_handler(std::move(handler)) {}
    /// Runs the handler, unless closed.
    void take(const AudioFrameView& frame);
    /// Once this returns the handler never runs again; one running now is waited for.
    void close();

private:
    std::mutex m_mutex;
    Handler m_handler;
};

/// Hands every frame to each queue and sink still attached.
class FrameFeed {
public:
    void attach(const std::shared_ptr<FrameQueue>& queue);
    void attach(const std::shared_ptr<FrameSink>& sink);
    void feed(const AudioFrame& frame);
    /// The same; the last queue takes the frame without a copy.
    void feed(AudioFrame&& frame);
    /// Lent samples: sinks read them in place, and only queues, when any are attached, copy them.
    void feed(const AudioFrameView& frame);
    /// Ends every attached queue (the track went away); later attaches end at once.
    void end();

private:
    /// Whether any queue is attached.
    bool toSinks(const AudioFrameView& frame);
    void toQueues(AudioFrame&& frame);

    std::mutex m_mutex;
    std::vector<std::weak_ptr<FrameQueue>> m_queues;
    std::vector<std::weak_ptr<FrameSink>> m_sinks;
    bool m_ended = false;
};

} // namespace sonvela::rtc
