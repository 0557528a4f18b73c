/*
 * Carries frames from one feeder to many readers. FrameFeed runs the sinks first, in place on the
 * feeding thread, then copies the frame into queues that readers drain on their own threads. The
 * feed holds its readers weakly, so a reader leaves by being destroyed. Each queue, sink and feed
 * has its own mutex, and the feed lets go of its lock before it pushes to or ends a queue.
 */
#include "hangout/rtc/audio_feed.h"

#include <algorithm>

namespace sonvela::rtc {

void FrameQueue::push(const AudioFrame& frame) {
    push(AudioFrame(frame));
}

void FrameQueue::push(AudioFrame&& frame) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_ended)
            return;
        // With a capacity of 3 and frames 1, 2, 3 queued, pushing 4 leaves 2, 3, 4; the feeder
        // never waits for a slow reader.
        if (m_frames.size() >= m_capacity)
            m_frames.pop_front();
        m_frames.push_back(std::move(frame));
    }
    m_ready.notify_one();
}

bool FrameQueue::pop(AudioFrame& out) {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_closed || m_ended || !m_frames.empty(); });
    // After end, frames still queued go out one per call and false comes once they run out; after
    // close, false comes at once.
    if (m_closed || m_frames.empty())
        return false;
    out = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

void FrameQueue::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_frames.clear();
    }
    m_ready.notify_all();
}

void FrameQueue::end() {
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_ready.notify_all();
}

std::vector<AudioFrame> FrameQueue::takeAll() {
    std::lock_guard lock(m_mutex);
    std::vector<AudioFrame> out(std::make_move_iterator(m_frames.begin()),
                                std::make_move_iterator(m_frames.end()));
    m_frames.clear();
    return out;
}

void FrameSink::take(const AudioFrameView& frame) {
    std::lock_guard lock(m_mutex);
    if (m_handler)
        m_handler(frame);
}

// take runs the handler under this same mutex, which is how close waits for a running one. A
// handler must therefore not close its own sink.
void FrameSink::close() {
    Handler gone;
    {
        std::lock_guard lock(m_mutex);
        gone = std::move(m_handler);
        // A moved-from std::function may still hold something, so it is emptied explicitly for
        // take's test.
        m_handler = nullptr;
    }
    // What the handler held is let go here, outside the lock.
}

void FrameFeed::attach(const std::shared_ptr<FrameSink>& sink) {
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return;
    // Expired entries are dropped on attach, so readers that come and go don't pile up in the
    // list.
    std::erase_if(m_sinks, [](const auto& weak) { return weak.expired(); });
    m_sinks.push_back(sink);
}

void FrameFeed::attach(const std::shared_ptr<FrameQueue>& queue) {
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        ended = m_ended;
        if (!ended) {
            std::erase_if(m_queues, [](const auto& weak) { return weak.expired(); });
            m_queues.push_back(queue);
        }
    }
    // Without this, a reader that attached after the end would block in pop for good.
    if (ended)
        queue->end();
}

void FrameFeed::feed(const AudioFrame& frame) {
    if (toSinks(viewOf(frame)))
        toQueues(AudioFrame(frame));
}

void FrameFeed::feed(AudioFrame&& frame) {
    if (toSinks(viewOf(frame)))
        toQueues(std::move(frame));
}

void FrameFeed::feed(const AudioFrameView& frame) {
    // Only queues need a frame of their own; sinks read the lent samples in place.
    if (toSinks(frame) && frame.samples && frame.count > 0)
        toQueues(AudioFrame(std::vector<int16_t>(frame.samples, frame.samples + frame.count),
                            frame.sampleRate, frame.numChannels, frame.samplesPerChannel));
}

bool FrameFeed::toSinks(const AudioFrameView& frame) {
    // This runs once per frame and voice on the library's threads: it neither allocates nor wakes
    // anyone. A sink's handler is short and takes no lock that anyone holds for long.
    std::lock_guard lock(m_mutex);
    // Handlers run under the feed's lock, so one must not attach to, feed or end this same feed.
    for (const auto& weak : m_sinks)
        if (auto sink = weak.lock())
            sink->take(frame);
    return std::any_of(m_queues.begin(), m_queues.end(), [](const auto& weak) { return !weak.expired(); });
}

void FrameFeed::toQueues(AudioFrame&& frame) {
    std::vector<std::shared_ptr<FrameQueue>> live;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& weak : m_queues)
            if (auto queue = weak.lock())
                live.push_back(std::move(queue));
    }
    // With three live queues the first two get copies and the last takes the frame itself. Writing
    // i + 1 < size keeps an empty list from wrapping around below zero.
    for (std::size_t i = 0; i + 1 < live.size(); ++i)
        live[i]->push(static_cast<const AudioFrame&>(frame));
    if (!live.empty())
        live.back()->push(std::move(frame));
}

void FrameFeed::end() {
    std::vector<std::shared_ptr<FrameQueue>> live;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_sinks.clear();
        for (const auto& weak : m_queues)
            if (auto queue = weak.lock())
                live.push_back(std::move(queue));
        m_queues.clear();
    }
    // A feed under way may still push to these queues after this; an ended queue ignores the
    // frame.
    for (const auto& queue : live)
        queue->end();
}

} // namespace sonvela::rtc
