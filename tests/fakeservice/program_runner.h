/*
 * Starts the service as a child process, follows it to its end and reads back what it wrote.
 * Program's constructor spawns it, waitForExit reaps it, and the destructor kills and reaps a
 * child that was not reaped before. waitForPortsFile is the sign that the service is ready, and
 * readAll fetches its log for the checks.
 */
#pragma once
// Runs the service program as scripts/run and the end-to-end run start it, for tests of the
// program itself.

#include "support/exec_line.h"
#include "support/test_paths.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonvela::fakeservice::fixture {

// The program as scripts/run and the end-to-end run start it.
class Program {
public:
    explicit Program(std::vector<std::string> args, const std::string& output = "/dev/null",
                     std::vector<std::string> env = {}) {
        args.insert(args.begin(), test::programPath("sonvela-fakeservice").string());
        m_pid = test::spawnWritingTo(test::ExecLine(std::move(args), std::move(env)), output);
        m_started = m_pid > 0;
    }
    ~Program() {
        // A reaped pid may be given to another process, so nothing is signalled once waitForExit
        // has seen the end.
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    /// The exit code, or -1 when it has not ended within the limit.
    int waitForExit(std::chrono::seconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                // A death by signal is told apart from a normal exit: SIGKILL, signal 9, gives
                // 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void terminate() { kill(m_pid, SIGTERM); }
    void killHard() { kill(m_pid, SIGKILL); }
    bool started() const { return m_started; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    bool m_started = false;
    bool m_exited = false;
};

inline std::optional<nlohmann::json> waitForPortsFile(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        if (in) {
            // Parsing without exceptions turns a half-written file into a value that is no object,
            // and the loop reads it again.
            auto ports = nlohmann::json::parse(in, nullptr, false);
            if (ports.is_object())
                return ports;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    // A file that can't be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace sonvela::fakeservice::fixture
