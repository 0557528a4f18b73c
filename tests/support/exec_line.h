#pragma once
// The argument and environment vectors that exec and posix_spawn take, built from strings, for tests
// that start a program of their own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace sonvela::test {

// The given variables come first, then this process's own, less those the given ones set.
class ExecLine {
public:
    ExecLine(std::vector<std::string> args, std::vector<std::string> env = {})
        : m_args(std::move(args)), m_env(std::move(env)) {
        const std::size_t given = m_env.size();
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (std::size_t i = 0; i < given && !replaced; ++i) {
                const std::string_view name = std::string_view(m_env[i]).substr(0, m_env[i].find('=') + 1);
                replaced = entry.starts_with(name);
            }
            if (!replaced)
                m_env.emplace_back(entry);
        }
        for (auto& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        for (auto& e : m_env)
            m_envp.push_back(e.data());
        m_envp.push_back(nullptr);
    }
    ExecLine(const ExecLine&) = delete;
    ExecLine& operator=(const ExecLine&) = delete;

    const char* program() const { return m_args.front().c_str(); }
    char* const* argv() const { return m_argv.data(); }
    char* const* envp() const { return m_envp.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<std::string> m_env;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

/// Starts the line with its output and errors written to `output`; 0 when it could not start.
inline pid_t spawnWritingTo(const ExecLine& line, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, line.program(), &actions, nullptr, line.argv(), line.envp()) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace sonvela::test
