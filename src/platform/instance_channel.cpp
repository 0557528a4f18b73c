/*
 * Lets a second start of the program wake the first over a Unix stream socket. requestShow
 * connects and sends a fixed five-byte message; InstanceListener accepts clients one at a time on
 * its own thread, checks the bytes with readShowRequest and runs the callback. A pipe beside the
 * socket lets the destructor end the thread's endless poll. The listener's constructor removes
 * whatever file holds the path, so a start has to try requestShow before it builds a listener.
 */
#include "platform/instance_channel.h"

#include "core/named_thread.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sonvela::platform {
namespace {

constexpr char kShow[] = "show\n";

// The path must leave room for a terminating zero, which the memset provides: with Linux's
// 108-byte sun_path, 107 characters fit and 108 are refused rather than cut short.
bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const auto text = path.string();
    if (text.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, text.c_str(), text.size());
    return true;
}

} // namespace

bool readShowRequest(int fd, std::chrono::milliseconds wait) {
    constexpr std::size_t kLength = sizeof kShow - 1;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char got[kLength] = {};
    std::size_t have = 0;
    while (have < kLength) {
        // A signal that reaches this thread ends a wait early, never the request: it waits on for
        // what is left, and a request may come in pieces.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Rounding up keeps the last fraction usable: 0.4 ms left still polls for 1 ms, and only a
        // passed deadline gives 0 or less.
        if (left.count() <= 0)
            return false;
        pollfd in{fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Asks only for what is missing: after "sh" arrives, have is 2 and the next read takes at
        // most 3 bytes, so got can't overflow.
        const auto n = ::read(fd, got + have, kLength - have);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the peer closed before sending all five bytes.
        if (n <= 0)
            return false;
        have += static_cast<std::size_t>(n);
    }
    return std::memcmp(got, kShow, kLength) == 0;
}

struct InstanceListener::Impl {
    std::filesystem::path path;
    std::function<void()> onShow;
    int fd = -1;
    int stopPipe[2] = {-1, -1};
    sonvela::NamedThread thread;

    // Serves one client at a time, and onShow runs here too, so a slow callback delays the next
    // client and the destructor's join.
    void loop() {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the socket, so a stop wins over a client that is waiting at the same
            // moment.
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // A peer that connects and says nothing must not hold the listener.
            if (readShowRequest(client, std::chrono::seconds(1)))
                onShow();
            ::close(client);
        }
    }
};

// Failure doesn't throw: fd stays -1, no thread starts and listening() returns false.
InstanceListener::InstanceListener(std::filesystem::path socketPath, std::function<void()> onShow)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->path = std::move(socketPath);
    m_impl->onShow = std::move(onShow);
    sockaddr_un addr{};
    if (!fillAddress(m_impl->path, addr))
        return;
    std::error_code ec;
    std::filesystem::remove(m_impl->path, ec); // a stale socket of a process that died
    m_impl->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_impl->fd < 0 || ::bind(m_impl->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_impl->fd, 4) != 0 || ::pipe2(m_impl->stopPipe, O_CLOEXEC) != 0) {
        // The chain stops at the first failing call, so errno belongs to that step; it has to be
        // read before close() can change it.
        spdlog::warn("app: instance socket unavailable: {}", std::strerror(errno));
        if (m_impl->fd >= 0)
            ::close(m_impl->fd);
        m_impl->fd = -1;
        return;
    }
    // The thread keeps a bare pointer to Impl, which is valid because the destructor joins before
    // m_impl is freed.
    m_impl->thread = sonvela::NamedThread("instance", [impl = m_impl.get()] { impl->loop(); });
}

// The join comes before the closes, so the loop never polls a descriptor that is closed or already
// reused.
InstanceListener::~InstanceListener() {
    if (m_impl->thread.joinable()) {
        [[maybe_unused]] auto n = ::write(m_impl->stopPipe[1], "x", 1);
        m_impl->thread.join();
    }
    for (int fd : {m_impl->fd, m_impl->stopPipe[0], m_impl->stopPipe[1]})
        if (fd >= 0)
            ::close(fd);
    // The number in fd outlives its close and serves here as a flag: only a listener that bound
    // the path removes the file.
    if (m_impl->fd >= 0) {
        std::error_code ec;
        std::filesystem::remove(m_impl->path, ec);
    }
}

bool InstanceListener::listening() const {
    return m_impl->fd >= 0;
}

// True means the message was handed to the socket; no reply is awaited.
bool requestShow(const std::filesystem::path& socketPath) {
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::write(fd, kShow, sizeof kShow - 1) == static_cast<ssize_t>(sizeof kShow - 1);
    ::close(fd);
    return ok;
}

} // namespace sonvela::platform
