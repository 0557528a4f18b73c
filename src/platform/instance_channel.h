#pragma once
// The Linux stand-in for the broadcast window message of a second start: a Unix socket in the
// user's private runtime folder on which a second start asks the first to come forward.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace sonvela::platform {

/// Listens on the socket; every "show" request calls `onShow` on the listener's own thread.
class InstanceListener {
public:
    InstanceListener(std::filesystem::path socketPath, std::function<void()> onShow);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;
    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Reads a second start's request from a connected socket within `wait`; true when it asks to show.
bool readShowRequest(int fd, std::chrono::milliseconds wait);

/// Asks a running instance to come forward; false when nobody answers on the socket.
bool requestShow(const std::filesystem::path& socketPath);

} // namespace sonvela::platform
