// A second start's "show" over the instance socket, also when a signal reaches the listener while
// it waits for the request, and in pieces.
#include "platform/instance_channel.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sonvela::platform {
namespace {

using namespace std::chrono_literals;

std::atomic<int> g_interruptions{0};

void countInterruption(int) {
    ++g_interruptions;
}

int connectTo(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The id of this process's thread with the given name, or 0.
pid_t threadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return 0;
}

/// Whether the thread is blocked in a poll over one descriptor: the wait for a connected peer's words.
bool pollingOneSocket(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number, fds, count;
    in >> number >> fds >> count;
    return (number == "7" || number == "271") && count == "0x1"; // poll or ppoll
}

struct Shows {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    void add() {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return count >= n; });
    }
};

TEST(InstanceChannel, AShowComesForwardThoughASignalInterruptsTheWaitForIt) {
    struct sigaction action {
    }, before{};
    action.sa_handler = countInterruption; // no SA_RESTART: the wait returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);

    test::TempDir dir;
    Shows shows;
    {
        InstanceListener listener(dir.path() / "instance", [&] { shows.add(); });
        ASSERT_TRUE(listener.listening());
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        pid_t tid = 0;
        while ((tid = threadNamed("instance")) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms); // the thread names itself as it starts
        ASSERT_NE(tid, 0);

        const int peer = connectTo(dir.path() / "instance");
        ASSERT_GE(peer, 0);
        while (!pollingOneSocket(tid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(pollingOneSocket(tid)) << "the listener never waited for the peer's words";
        ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1), 0);
        while (g_interruptions == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(g_interruptions, 1);

        // Sent in two pieces, as a busy system may deliver it.
        ASSERT_EQ(::send(peer, "sh", 2, MSG_NOSIGNAL), 2);
        ASSERT_EQ(::send(peer, "ow\n", 3, MSG_NOSIGNAL), 3);
        EXPECT_TRUE(shows.waitFor(1));
        ::close(peer);

        EXPECT_TRUE(requestShow(dir.path() / "instance"));
        EXPECT_TRUE(shows.waitFor(2));
    }
    ::sigaction(SIGUSR1, &before, nullptr);
}

TEST(InstanceChannel, OnlyAWholeShowRequestCounts) {
    const struct {
        const char* sent;
        bool shows;
    } cases[] = {{"show\n", true}, {"show\nmore", true}, {"show", false}, {"shout", false}, {"", false}};
    for (const auto& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_EQ(::write(pair[1], c.sent, std::strlen(c.sent)), static_cast<ssize_t>(std::strlen(c.sent)));
        ::shutdown(pair[1], SHUT_WR);
        EXPECT_EQ(readShowRequest(pair[0], 1s), c.shows) << c.sent;
        ::close(pair[0]);
        ::close(pair[1]);
    }
    // A peer that connects and says nothing is given up after the wait.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_FALSE(readShowRequest(pair[0], 20ms));
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
} // namespace sonvela::platform
