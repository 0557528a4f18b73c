#pragma once

#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>

namespace swapkeeper {

/// The exclusive workspace lock: an open descriptor with an flock on the "lock" file. The file
/// stays on disk when the lock goes; a process that dies releases it with its descriptors.
class Lock {
public:
    Lock() = default;
    Lock(Lock&& other) noexcept;
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

    bool held() const { return m_fd >= 0; }
    void release();

private:
    friend Result<Lock> acquireLock(const std::filesystem::path& path, std::int64_t timeoutMs);
    explicit Lock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

/// Takes the lock, trying every 25 ms until the time-out (0: exactly one attempt); busy when
/// another holder keeps it. The descriptor is close-on-exec, so started programs never hold it.
Result<Lock> acquireLock(const std::filesystem::path& path, std::int64_t timeoutMs);

} // namespace swapkeeper
