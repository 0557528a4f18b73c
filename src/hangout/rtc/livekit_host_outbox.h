#pragma once
// What the LiveKit host writes to the program (livekit_host_wire.h), in order. A message is written
// at once, by its sender, when nothing waits before it and the socket takes it whole without
// waiting; anything else is queued for one thread of the outbox's own, `host-outbox`, which writes
// whatever has queued up at once. So a sender (the library's thread, say) never waits on the socket,
// and a frame of sound seldom waits for a thread.
//
// Remote frames come a tick at a time: each 10 ms the library's playout reads every remote stream,
// and its threads hand the frames on within a moment of each other. So a frame is held until every
// stream heard lately has its frame of the tick, and the tick's frames go in one write, which the
// program's reader takes with one wake rather than one for each. A tick's frames go sooner when a
// frame of one of them comes again (a stream that stopped), when any other message comes (it must
// not overtake them), or when the first of them is older than a tick.

#include "core/named_thread.h"
#include "hangout/rtc/livekit_host_wire.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sonvela::rtc::host {

class Outbox {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// A stream not heard for this long no longer holds a tick's frames back.
    static constexpr std::chrono::milliseconds kHeardFor{200};
    /// The oldest a held frame may be when the next one comes.
    static constexpr std::chrono::milliseconds kTick{10};

    explicit Outbox(int fd, Clock clock = &std::chrono::steady_clock::now);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void send(Kind kind, std::uint64_t id, std::string_view first, std::string_view second = {});
    /// A Frame message of that stream: its Sound header, then its samples.
    void sendFrame(std::uint64_t stream, std::string_view header, std::string_view samples);
    /// Waits until what was sent so far is written (or the program is gone), held frames included.
    void flush();

private:
    void deliver(std::unique_lock<std::mutex>& lock, std::string message);
    void releaseTick(std::unique_lock<std::mutex>& lock);
    void run(std::stop_token stop);

    const int m_fd;
    const Clock m_clock;
    std::mutex m_mutex;
    std::condition_variable_any m_ready;
    std::condition_variable m_drained;
    std::vector<std::string> m_queue;
    bool m_writing = false;
    std::string m_tick;                  ///< the held frames, framed one after the other
    std::vector<std::uint64_t> m_inTick; ///< their streams
    std::chrono::steady_clock::time_point m_tickSince;
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> m_heard; ///< streams, by their last frame
    NamedThread m_thread;
};

} // namespace sonvela::rtc::host
