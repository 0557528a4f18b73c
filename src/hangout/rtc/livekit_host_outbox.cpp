/*
 * A sender frames its message, then writes it on its own thread or queues it for the outbox's
 * thread. m_writing, changed only under m_mutex, marks the socket as taken, so the bytes of two
 * messages never mix although the mutex is let go during a write. Held frames take the same way
 * out as other messages, through deliver.
 */
#include "hangout/rtc/livekit_host_outbox.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace sonvela::rtc::host {

// m_thread is the last member declared, so run starts when the mutex, the conditions and the queue
// already exist.
Outbox::Outbox(int fd, Clock clock)
    : m_fd(fd), m_clock(std::move(clock)),
      m_thread("host-outbox", [this](std::stop_token stop) { run(stop); }) {}

Outbox::~Outbox() {
    m_thread.requestStop();
    m_thread.join();
}

void Outbox::send(Kind kind, std::uint64_t id, std::string_view first, std::string_view second) {
    auto message = framed(kind, id, first, second);
    if (message.empty())
        return;
    std::unique_lock lock(m_mutex);
    releaseTick(lock);
    deliver(lock, std::move(message));
}

void Outbox::sendFrame(std::uint64_t stream, std::string_view header, std::string_view samples) {
    const auto now = m_clock();
    std::unique_lock lock(m_mutex);
    // A stream's next frame, or one that came a tick after the first held, begins another tick.
    if (!m_inTick.empty() &&
        (std::find(m_inTick.begin(), m_inTick.end(), stream) != m_inTick.end() || now - m_tickSince >= kTick))
        releaseTick(lock);
    // releaseTick lets the mutex go while it writes, so another stream's frame may have opened a
    // new tick by now; only a tick's first frame sets its time.
    if (m_tick.empty())
        m_tickSince = now;
    if (!appendFramed(m_tick, Kind::Frame, 0, header, samples))
        return;
    m_inTick.push_back(stream);
    m_heard[stream] = now;
    std::erase_if(m_heard, [&](const auto& entry) { return now - entry.second > kHeardFor; });
    // With three streams heard, two frames wait and the third sends them all; a lone stream's
    // frame goes at once, as 1 >= 1.
    if (m_inTick.size() >= m_heard.size())
        releaseTick(lock);
}

void Outbox::flush() {
    std::unique_lock lock(m_mutex);
    releaseTick(lock);
    m_drained.wait_for(lock, std::chrono::seconds(2), [this] { return m_queue.empty() && !m_writing; });
}

void Outbox::releaseTick(std::unique_lock<std::mutex>& lock) {
    if (m_tick.empty())
        return;
    std::string frames;
    frames.swap(m_tick);
    m_inTick.clear();
    deliver(lock, std::move(frames));
}

void Outbox::deliver(std::unique_lock<std::mutex>& lock, std::string message) {
    if (m_queue.empty() && !m_writing) {
        m_writing = true;
        lock.unlock();
        const auto sent = ::send(m_fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // Kept before the mutex is taken again, since locking may change errno.
        const int error = errno;
        lock.lock();
        m_writing = false;
        if (sent == static_cast<ssize_t>(message.size())) {
            if (m_queue.empty())
                m_drained.notify_all();
            else
                m_ready.notify_one();
            return;
        }
        // What the socket didn't take goes first, before what queued up meanwhile.
        if (sent > 0)
            message.erase(0, static_cast<std::size_t>(sent));
        else if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
            return; // the program is gone; the reader ends the host
        // If 600 of 1000 bytes went out, the other 400 must come next, or the program would read
        // another message in the middle of this one.
        m_queue.insert(m_queue.begin(), std::move(message));
    } else {
        m_queue.push_back(std::move(message));
    }
    m_ready.notify_one();
}

// Whatever has queued up goes in one write.
void Outbox::run(std::stop_token stop) {
    std::vector<std::string> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // After a stop this still returns true while messages are queued, so they are written
        // before the thread ends.
        if (!m_ready.wait(lock, stop, [this] { return !m_queue.empty() && !m_writing; }))
            return;
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        const bool written = writeFramed(m_fd, batch);
        batch.clear();
        lock.lock();
        m_writing = false;
        if (!written)
            m_queue.clear(); // the program is gone; the reader ends the host
        if (m_queue.empty())
            m_drained.notify_all();
    }
}

} // namespace sonvela::rtc::host
