#include "fakeservice/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace sonvela::fakeservice {
namespace {

bool named(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

std::vector<std::string> childEnvironment(const ChildSpec& spec) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const auto& set : spec.env)
            drop |= named(entry, set.substr(0, set.find('=')));
        if (!drop)
            out.push_back(entry);
    }
    out.insert(out.end(), spec.env.begin(), spec.env.end());
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Between fork and exec only async-signal-safe calls: everything was prepared before the fork.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp, pid_t parent,
                              int devNull) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) // the service ended before the line above
        _exit(127);
    // The service blocks its stop signals for sigwait; a blocked mask and ignored signals survive exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (const int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP})
        sigaction(sig, &byDefault, nullptr);
    dup2(devNull, 0);
    dup2(2, 1);
    // The service's listening sockets and files stay with the service.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
        for (int fd = 3; fd < 4096; ++fd)
            close(fd);
    execve(program, argv, envp);
    _exit(127);
}

// Leaves an exited child unreaped, so its id keeps naming its group until stopAll sweeps it.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid;
}

} // namespace

Result<ChildProcess> ChildProcess::start(const ChildSpec& spec) {
    std::vector<std::string> argvText{spec.program};
    argvText.insert(argvText.end(), spec.args.begin(), spec.args.end());
    auto envText = childEnvironment(spec);
    const auto argv = pointers(argvText);
    const auto envp = pointers(envText);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0)
        return Error{0, "spawn", "Can't open /dev/null", std::strerror(errno)};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        becomeChild(spec.program.c_str(), argv.data(), envp.data(), parent, devNull);
    const int forkError = errno;
    close(devNull);
    if (pid < 0)
        return Error{0, "spawn", "Can't start " + spec.program, std::strerror(forkError)};
    // Also from this side, so a stop right after the fork finds the group.
    setpgid(pid, pid);
    return ChildProcess(pid);
}

ChildProcess::~ChildProcess() {
    stop(std::chrono::milliseconds(500));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stop(std::chrono::milliseconds(500));
        m_pid = std::exchange(other.m_pid, -1);
    }
    return *this;
}

bool ChildProcess::running() {
    return m_pid > 0 && !hasExited(m_pid);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    ChildProcess* self = this;
    stopAll(std::span(&self, 1), grace);
}

void stopAll(std::span<ChildProcess* const> children, std::chrono::milliseconds grace) {
    for (auto* child : children)
        if (child->pid() > 0)
            kill(-child->pid(), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (auto* child : children) {
        while (child->pid() > 0 && child->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto* child : children) {
        const pid_t pid = child->pid();
        if (pid <= 0)
            continue;
        // While the leader is unreaped its id still names the group, so this reaches only what it
        // started (a speech synthesiser, say) and the leader itself when it did not go in time.
        kill(-pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        child->m_pid = -1;
    }
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const auto end = std::min(dirs.find(':', at), dirs.size());
        const auto dir = dirs.substr(at, end - at);
        at = end + 1;
        if (dir.empty())
            continue;
        const auto candidate = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

} // namespace sonvela::fakeservice
