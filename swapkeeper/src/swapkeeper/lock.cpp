#include "swapkeeper/lock.h"

#include "swapkeeper/file.h"
#include "swapkeeper/text.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace swapkeeper {

Lock::Lock(Lock&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

Lock& Lock::operator=(Lock&& other) noexcept {
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Lock::~Lock() {
    release();
}

void Lock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<Lock> acquireLock(const std::filesystem::path& path, std::int64_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto target = longPath(path);
    for (;;) {
        const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return systemError(errno, "can't open the lock", path);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Lock(fd);
        const int code = errno;
        ::close(fd);
        if (code != EWOULDBLOCK && code != EINTR)
            return systemError(code, "can't open the lock", path);
        if (Clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return fail(ErrorKind::busy,
                        "another update is in progress (" + displayPath(path) + " is locked)");
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace swapkeeper
