/*
 * Checks who can hold the lock file at a given moment, using forked processes, a launched child
 * and a second thread as rivals. Most tests take the lock, probe it from another process, let it
 * go by scope, release or assignment, and probe again. The /proc lookup ties one test to Linux.
 */
#include "swapkeeper/lock.h"
#include "swapkeeper/process.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace swapkeeper {
namespace {

// Tries the lock from a separate process: 0 taken, 3 busy, 4 another failure.
int tryLockInAnotherProcess(const std::filesystem::path& path) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it never returns into the test runner or flushes output
    // buffers copied from the parent.
    if (pid == 0) {
        auto lock = acquireLock(path, 0);
        ::_exit(lock.ok() ? 0 : lock.error().kind == ErrorKind::busy ? 3 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which can't be mistaken for 0, 3 or 4.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Lock, ASecondHolderInAnotherProcessIsBusy) {
    sonvela::test::TempDir dir;
    const auto path = dir.path() / "lock";
    {
        auto lock = acquireLock(path, 0);
        ASSERT_TRUE(lock.ok()) << lock.error().message;
        EXPECT_EQ(tryLockInAnotherProcess(path), 3);
        // The holder's own process is refused too, which a POSIX fcntl record lock would not do.
        const auto busy = acquireLock(path, 0);
        ASSERT_FALSE(busy.ok());
        EXPECT_EQ(busy.error().kind, ErrorKind::busy);
        EXPECT_EQ(busy.error().message, "another update is in progress (" + path.string() + " is locked)");
    }
    // The file outlives the lock, so its existence alone doesn't mean that an update is running.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(tryLockInAnotherProcess(path), 0);
}

TEST(Lock, AChildStartedWhileTheLockIsHeldDoesNotInheritIt) {
    sonvela::test::TempDir dir;
    const auto path = dir.path() / "lock";
    auto lock = acquireLock(path, 0);
    ASSERT_TRUE(lock.ok());
    auto child = startProcess(LaunchSpec{"/bin/sleep", {"30"}, {}, {}, true, false});
    ASSERT_TRUE(child.ok()) << child.error().message;

    const auto fds = "/proc/" + std::to_string(child->pid()) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code ec;
        // An inherited descriptor would appear here as a link to the lock path. A link that can't
        // be read gives an empty path, which doesn't match.
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec), path) << entry.path();
    }
    lock->release();
    EXPECT_FALSE(lock->held());
    EXPECT_EQ(tryLockInAnotherProcess(path), 0) << "the running child still holds the lock";
    child->terminate();
    EXPECT_TRUE(child->wait(5000).has_value());
}

TEST(Lock, WaitsForAHolderThatLetsGo) {
    sonvela::test::TempDir dir;
    const auto path = dir.path() / "lock";
    auto first = acquireLock(path, 0);
    ASSERT_TRUE(first.ok());
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        first->release();
    });
    auto second = acquireLock(path, 5000);
    // Join comes before the check because destroying a joinable thread ends the program, and the
    // thread uses first by reference.
    holder.join();
    EXPECT_TRUE(second.ok());
}

TEST(Lock, MovingHandsTheLockOver) {
    sonvela::test::TempDir dir;
    const auto path = dir.path() / "lock";
    auto taken = acquireLock(path, 0);
    ASSERT_TRUE(taken.ok());
    Lock moved = std::move(*taken);
    EXPECT_FALSE(taken->held());
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(tryLockInAnotherProcess(path), 3);
    // Assigning an empty Lock drops the held one at once, without waiting for the end of the
    // scope.
    moved = Lock();
    EXPECT_EQ(tryLockInAnotherProcess(path), 0);
}

TEST(Lock, AMissingFolderIsNotBusy) {
    sonvela::test::TempDir dir;
    const auto lock = acquireLock(dir.path() / "missing" / "lock", 0);
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().kind, ErrorKind::notFound);
    EXPECT_EQ(lock.error().message.rfind("can't open the lock ", 0), 0u);
}

} // namespace
} // namespace swapkeeper
