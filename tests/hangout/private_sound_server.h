#pragma once
// A private PulseAudio server for the tests that need a real sound server: its own runtime folder
// and a null sink named "hangout_test", never the user's daemon. While a test of the fixture runs,
// this process's clients (libpulse, SDL's driver) reach that server and no other.

#include "platform/audio/audio_device.h"
#include "private_pulse.h"
#include "support/exec_line.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::hangout {

/// A child program, killed and reaped when this goes (and when the test process dies).
class Child {
public:
    Child(std::vector<std::string> args, std::vector<std::string> env) {
        const test::ExecLine line(std::move(args), std::move(env));
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // Only calls that are safe after fork in a threaded process, then the program itself.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            execvpe(line.program(), line.argv(), line.envp());
            _exit(127);
        }
    }
    ~Child() { kill(SIGKILL); }
    void kill(int signal) {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

class PrivateSoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/pulseaudio", X_OK) != 0)
            GTEST_SKIP() << "no pulseaudio";
        const auto root = m_dir.path().string();
        m_socket = sonvela::test::private_pulse::socketPath(m_dir.path());
        m_daemon = std::make_unique<Child>(
            sonvela::test::private_pulse::daemonArgs(m_dir.path(), {"hangout_test"}, "stderr", "error"),
            sonvela::test::private_pulse::daemonEnvironment(m_dir.path()));
        ASSERT_GT(m_daemon->pid(), 0);
        setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);
        // A client keeps its cookie here rather than in the user's home.
        setenv("PULSE_COOKIE", (root + "/client-cookie").c_str(), 1);
        ASSERT_TRUE(waitForTheDaemon());
    }
    void TearDown() override {
        m_daemon.reset();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_CLIENTCONFIG");
        unsetenv("PULSE_COOKIE");
    }
    /// The daemon takes connections.
    bool answers() const { return sonvela::test::private_pulse::answers(m_dir.path()); }
    /// Until a daemon just started takes connections: on a busy two-core machine its start alone
    /// has taken more than ten seconds.
    bool waitForTheDaemon() const {
        return sonvela::test::waitUntil([this] { return answers(); }, std::chrono::seconds(40));
    }
    std::unique_ptr<Child> player(float freq, int delayMs) {
        return std::make_unique<Child>(
            std::vector<std::string>{sonvela::test::programPath("hangout_sine_player").string(),
                                     std::to_string(freq), std::to_string(delayMs)},
            std::vector<std::string>{"PULSE_SERVER=unix:" + m_socket});
    }

    sonvela::test::TempDir m_dir;
    std::string m_socket;
    std::unique_ptr<Child> m_daemon;
};

/// The program's own devices on the private server: the device layer on SDL's choice, which is the
/// server's own streams once SDL is told to use PulseAudio; the tests' manual backend again after.
class ProgramDevicesOnTheServer : public PrivateSoundServerTest {
protected:
    void SetUp() override {
        PrivateSoundServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        m_driver = driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        sv_audio_set_backend("sdl");
    }
    void TearDown() override {
        sv_audio_set_backend("manual");
        if (m_driver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", m_driver.c_str(), 1);
        PrivateSoundServerTest::TearDown();
    }

private:
    std::string m_driver;
};

} // namespace sonvela::hangout
