#include "swapkeeper/process.h"

#include "swapkeeper/file.h"
#include "swapkeeper/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

int openPidfd(std::uint32_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The one-letter state of /proc/<pid>/stat; 0 when the process is not there.
char processState(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return 0;
    return text[close + 2];
}

bool isGone(std::uint32_t pid) {
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

// Waits until the descriptor is readable (the process ended) or the time runs out.
bool pollExit(int pidfd, std::uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{pidfd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && left <= 0)
            return false;
    }
}

std::uint32_t exitCodeOf(int status) {
    if (WIFEXITED(status))
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 1;
}

} // namespace

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_identity(other.m_identity), m_pidfd(other.m_pidfd), m_exitCode(other.m_exitCode) {
    other.m_pidfd = -1;
    other.m_identity = {};
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        closeHandle();
        m_identity = other.m_identity;
        m_pidfd = other.m_pidfd;
        m_exitCode = other.m_exitCode;
        other.m_pidfd = -1;
        other.m_identity = {};
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    closeHandle();
}

void ProcessHandle::closeHandle() {
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
}

std::optional<std::uint32_t> ProcessHandle::wait(std::int64_t timeoutMs) {
    if (m_exitCode || m_identity.pid == 0)
        return m_exitCode;
    const auto pid = static_cast<pid_t>(m_identity.pid);
    int status = 0;
    if (m_pidfd >= 0) {
        if (!pollExit(m_pidfd, clampTimeout(timeoutMs)))
            return std::nullopt;
    } else {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(clampTimeout(timeoutMs));
        for (;;) {
            const auto got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid) {
                m_exitCode = exitCodeOf(status);
                return m_exitCode;
            }
            if (got < 0 || Clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (::waitpid(pid, &status, 0) == pid)
        m_exitCode = exitCodeOf(status);
    return m_exitCode;
}

bool ProcessHandle::terminate() {
    if (m_identity.pid == 0 || m_exitCode)
        return false;
#ifdef SYS_pidfd_send_signal
    if (m_pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) == 0;
#endif
    return ::kill(static_cast<pid_t>(m_identity.pid), SIGKILL) == 0;
}

Result<ProcessHandle> startProcess(const LaunchSpec& spec) {
    const auto program = plainPath(spec.program);
    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(program.native());
    for (const auto& argument : spec.arguments)
        argumentTexts.push_back(argument);
    std::vector<char*> argv;
    for (auto& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    auto environmentTexts = environmentBlock(spec.environment);
    std::vector<char*> envp;
    for (auto& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t empty;
    sigset_t all;
    ::sigemptyset(&empty);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &empty);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    if (spec.detach)
        flags |= POSIX_SPAWN_SETSID;
    ::posix_spawnattr_setflags(&attributes, flags);
    if (!spec.workingFolder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, plainPath(spec.workingFolder).c_str());
    if (spec.hideWindow) {
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int code = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (code != 0)
        return fail(ErrorKind::launchFailed,
                    "can't start " + displayPath(spec.program) + ": " + systemMessage(code));
    ProcessHandle handle;
    handle.m_identity =
        ProcessIdentity{static_cast<std::uint32_t>(pid), processStartTime(static_cast<std::uint32_t>(pid))};
    handle.m_pidfd = openPidfd(static_cast<std::uint32_t>(pid));
    if (handle.m_pidfd >= 0)
        ::fcntl(handle.m_pidfd, F_SETFD, FD_CLOEXEC);
    return handle;
}

bool waitForExit(const ProcessIdentity& identity, std::int64_t timeoutMs) {
    const int pidfd = openPidfd(identity.pid);
    if (pidfd < 0 && errno != ENOSYS)
        return true;
    if (identity.startTime != 0 && processStartTime(identity.pid) != identity.startTime) {
        if (pidfd >= 0)
            ::close(pidfd);
        return true;
    }
    // A process that ended but was not reaped by its parent still has its id: it counts as gone.
    if (isGone(identity.pid)) {
        if (pidfd >= 0)
            ::close(pidfd);
        return true;
    }
    const auto timeout = clampTimeout(timeoutMs);
    bool ended = false;
    if (pidfd >= 0) {
        ended = pollExit(pidfd, timeout);
        ::close(pidfd);
    } else {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
        while (!(ended = isGone(identity.pid)) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ended;
}

std::vector<std::uint32_t> findProcessesRunningFrom(const fs::path& folder) {
    std::vector<std::uint32_t> ids;
    auto prefix = plainPath(folder).native();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    const auto self = static_cast<std::uint32_t>(::getpid());
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().native();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<std::uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
        if (pid == 0 || pid == self)
            continue;
        std::error_code linkError;
        const auto image = fs::read_symlink(it->path() / "exe", linkError).native();
        if (linkError)
            continue;
        if (image.size() > prefix.size() && image.compare(0, prefix.size(), prefix) == 0)
            ids.push_back(pid);
    }
    return ids;
}

std::optional<std::string> takeEnvironmentVariable(std::string_view name) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (!value)
        return std::nullopt;
    std::string text = lenientUtf8(value);
    ::unsetenv(key.c_str());
    return text;
}

Result<ProcessIdentity> runAsAdministrator(const fs::path& program, const std::vector<std::string>&,
                                           const fs::path&) {
    return fail(ErrorKind::launchFailed,
                "can't start " + displayPath(program) +
                    " as administrator: elevation is not available on this platform");
}

} // namespace swapkeeper
