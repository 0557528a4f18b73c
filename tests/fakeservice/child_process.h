#pragma once
// A helper program of the service (the media server, the seeded speaker) as a child process that
// never outlives the service: it runs in its own process group (a terminal's Ctrl-C reaches the
// service, which ends it), it gets SIGTERM when the thread that started it ends, and stop() or the
// destructor ends the whole group and reaps it.

#include "core/result.h"

#include <chrono>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sonvela::fakeservice {

struct ChildSpec {
    std::string program;           ///< an absolute path; no PATH search
    std::vector<std::string> args; ///< after the program's own name
    std::vector<std::string> env;  ///< NAME=VALUE entries that replace or add to the service's own
};

class ChildProcess {
public:
    ChildProcess() = default;
    /// Starts the child with stdin from /dev/null and stdout and stderr on the service's stderr.
    /// Call from a thread that lives as long as the child should (the one that starts the service).
    static Result<ChildProcess> start(const ChildSpec& spec);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    /// True until the child has exited.
    bool running();
    /// SIGTERM to its group, SIGKILL once `grace` has passed, then reaped.
    void stop(std::chrono::milliseconds grace);

    /// Stops every child within one shared grace: all are asked first, then the late ones killed.
    friend void stopAll(std::span<ChildProcess* const> children, std::chrono::milliseconds grace);

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    pid_t m_pid = -1;
};

void stopAll(std::span<ChildProcess* const> children, std::chrono::milliseconds grace);

/// The first executable `name` on the PATH, or empty.
std::string findOnPath(const std::string& name);

} // namespace sonvela::fakeservice
