/*
 * Tests how child processes are described, started, watched and found. The command line part
 * checks pure text building: quoting, environment blocks and timeout clamping. The process part
 * starts real programs from a LaunchSpec and follows them either through the returned handle,
 * which yields an exit code, or through an identity made of process id and start time, which can
 * only tell whether that process is gone. Tests that set environment variables change the whole
 * test process and must remove them again.
 */
#include "swapkeeper/command_line.h"
#include "swapkeeper/process.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace swapkeeper {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CommandLine, QuotesArgumentsTheWayCommandLinesSplitThem) {
    EXPECT_EQ(quoteArgument(""), "\"\"");
    EXPECT_EQ(quoteArgument("abc"), "abc");
    // A backslash is special only in front of a quote, so it stays single here.
    EXPECT_EQ(quoteArgument("a\\b"), "a\\b");
    EXPECT_EQ(quoteArgument("a b"), "\"a b\"");
    EXPECT_EQ(quoteArgument("a\"b"), "\"a\\\"b\"");
    // The argument ends in two backslashes. They come before the closing quote, so they are
    // doubled to four; otherwise the last would escape that quote.
    EXPECT_EQ(quoteArgument("a b\\\\"), "\"a b\\\\\\\\\"");
    EXPECT_EQ(buildCommandLine("/opt/x y/app", {"--work", "/dir with space/"}),
              "\"/opt/x y/app\" --work \"/dir with space/\"");
}

TEST(CommandLine, EnvironmentOverridesReplaceAndTheLaterWins) {
    ::setenv("SWAPKEEPER_TEST_VAR", "old", 1);
    // The variable exists in the parent and twice in the overrides, so the block must hold one
    // entry with the last value, "2".
    const auto block =
        environmentBlock({{"SWAPKEEPER_TEST_VAR", "1"}, {"SWAPKEEPER_TEST_VAR", "2"}, {"A_NEW", "x"}});
    EXPECT_EQ(std::count(block.begin(), block.end(), "SWAPKEEPER_TEST_VAR=2"), 1);
    EXPECT_EQ(std::count_if(block.begin(), block.end(),
                            [](const std::string& e) { return variableName(e) == "SWAPKEEPER_TEST_VAR"; }),
              1);
    // The order is checked by name alone, because comparing whole entries would let the '=' and
    // the value affect it.
    EXPECT_TRUE(std::is_sorted(block.begin(), block.end(), [](const std::string& a, const std::string& b) {
        return variableName(a) < variableName(b);
    }));
    // A leading '=' belongs to the name, as in the per-drive entries of Windows, so the separator
    // is searched for after the first character.
    EXPECT_EQ(variableName("=C:=C:\\work"), "=C:");
    EXPECT_EQ(variableName("x"), "x");
    ::unsetenv("SWAPKEEPER_TEST_VAR");
}

TEST(CommandLine, ClampsWaitTimes) {
    EXPECT_EQ(clampTimeout(-5), 0u);
    EXPECT_EQ(clampTimeout(60000), 60000u);
    // The result is capped at 2^32 - 2, because the next value, 2^32 - 1, means an endless wait on
    // Windows.
    EXPECT_EQ(clampTimeout(std::int64_t{1} << 40), 4294967294u);
}

TEST(Process, StartsWithArgumentsEnvironmentAndFolder) {
    sonvela::test::TempDir dir;
    const auto out = dir.path() / "out.txt";
    LaunchSpec spec;
    spec.program = "/bin/sh";
    // After -c and the script, "sh" becomes $0 and the quoted text $1. The relative out.txt lands
    // in the right place only if the working folder was applied.
    spec.arguments = {"-c", "printf '%s|%s|%s' \"$1\" \"$SWAPKEEPER_RELAUNCH\" \"$(pwd)\" > out.txt; exit 7",
                      "sh", "one arg with \"quotes\""};
    spec.workingFolder = dir.path();
    spec.environment = {{"SWAPKEEPER_RELAUNCH", "0123456789abcdef"}};
    spec.detach = true;
    auto process = startProcess(spec);
    ASSERT_TRUE(process.ok()) << process.error().message;
    EXPECT_NE(process->identity().startTime, 0u);
    // Waiting comes before reading, since the output is complete only once the shell has exited.
    EXPECT_EQ(process->wait(10000), 7u);
    EXPECT_EQ(readAll(out), "one arg with \"quotes\"|0123456789abcdef|" + dir.path().string());
}

TEST(Process, AMissingProgramIsLaunchFailed) {
    const auto process = startProcess(LaunchSpec{"/nonexistent/program", {}, {}, {}, false, false});
    ASSERT_FALSE(process.ok());
    EXPECT_EQ(process.error().kind, ErrorKind::launchFailed);
    EXPECT_EQ(process.error().message.rfind("can't start /nonexistent/program: ", 0), 0u);
}

TEST(Process, WaitPollsAndTimesOut) {
    auto process = startProcess(LaunchSpec{"/bin/sleep", {"30"}, {}, {}, true, false});
    ASSERT_TRUE(process.ok());
    EXPECT_FALSE(process->wait(0).has_value());
    EXPECT_FALSE(process->wait(-1).has_value());
    EXPECT_FALSE(waitForExit(process->identity(), 0));
    EXPECT_TRUE(process->terminate());
    // Death by a signal is reported as 128 plus the signal number, and 9 is SIGKILL.
    EXPECT_EQ(process->wait(10000), 128u + 9u);
}

TEST(Process, AnExitedProcessIsGoneEvenAsAZombieAndAReusedIdIsNotTheOldProcess) {
    // A bare fork leaves the reaping to this test. The child uses _exit so that it doesn't run the
    // parent's exit handlers or flush its copied buffers.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    const ProcessIdentity child{static_cast<std::uint32_t>(pid),
                                processStartTime(static_cast<std::uint32_t>(pid))};
    // Not reaped yet: the id still names a zombie.
    EXPECT_TRUE(waitForExit(child, 10000));
    ::waitpid(pid, nullptr, 0);
    // Now the child is reaped and its id is free, which must count as gone just as the zombie did.
    EXPECT_TRUE(waitForExit(child, 0));

    auto me = currentProcessIdentity();
    EXPECT_NE(me.startTime, 0u);
    EXPECT_FALSE(waitForExit(me, 0));
    // Same id with a different start time: this is how a recycled id is told apart from the
    // process once recorded.
    me.startTime += 1;
    EXPECT_TRUE(waitForExit(me, 0)) << "another start time is another process";
}

TEST(Process, FindsTheProgramsRunningFromAFolder) {
    sonvela::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "app" / "bin");
    // "app2" begins with the text "app", so a plain string prefix test would wrongly count its
    // program as running from "app".
    std::filesystem::create_directories(dir.path() / "app2");
    std::filesystem::copy_file("/bin/sleep", dir.path() / "app" / "bin" / "tool");
    std::filesystem::copy_file("/bin/sleep", dir.path() / "app2" / "tool");
    auto inside = startProcess(LaunchSpec{dir.path() / "app" / "bin" / "tool", {"30"}, {}, {}, true, false});
    auto beside = startProcess(LaunchSpec{dir.path() / "app2" / "tool", {"30"}, {}, {}, true, false});
    ASSERT_TRUE(inside.ok());
    ASSERT_TRUE(beside.ok());
    const auto found = findProcessesRunningFrom(dir.path() / "app");
    EXPECT_NE(std::find(found.begin(), found.end(), inside->pid()), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), beside->pid()), found.end());
    // The test program does run from this folder, but the search must leave out the calling
    // process.
    const auto own = findProcessesRunningFrom(modulePath().parent_path());
    EXPECT_EQ(std::find(own.begin(), own.end(), currentProcessIdentity().pid), own.end());
    inside->terminate();
    beside->terminate();
    // Waiting reaps the children and makes sure they have ended before the temporary folder is
    // destroyed.
    inside->wait(5000);
    beside->wait(5000);
}

TEST(Process, TakesTheRelaunchVariableOnce) {
    ::setenv("SWAPKEEPER_RELAUNCH", "", 1);
    // A variable set to nothing yields an empty string, while a missing one yields nullopt. Taking
    // it also removes it, so the second call finds nothing.
    EXPECT_EQ(takeEnvironmentVariable("SWAPKEEPER_RELAUNCH"), std::string());
    EXPECT_EQ(takeEnvironmentVariable("SWAPKEEPER_RELAUNCH"), std::nullopt);
    EXPECT_EQ(std::getenv("SWAPKEEPER_RELAUNCH"), nullptr);
}

TEST(Process, ModulePathAndAdministratorStart) {
    EXPECT_TRUE(modulePath().is_absolute());
    const auto elevated = runAsAdministrator("/opt/app/swapkeeper-apply", {"--x"}, {});
    ASSERT_FALSE(elevated.ok());
    EXPECT_EQ(elevated.error().kind, ErrorKind::launchFailed);
}

} // namespace
} // namespace swapkeeper
