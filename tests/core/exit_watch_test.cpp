/*
 * Checks the log lines ExitWatch writes as shutdown steps run, and that it ends the process when
 * shutdown hangs. The hanging cases run in child processes of a death test, which match the exit
 * code and what the child wrote to standard error.
 */
#include "core/exit_watch.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <iostream>
#include <mutex>

using namespace sonvela;

TEST(ExitWatch, LogsEachStepInOrderThenTheTotal) {
    test::LogCapture log;
    {
        app::ExitWatch watch(20);
        watch.step("pictures", [] {});
        watch.step("executor", [] {});
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[info] exit: started");
    EXPECT_EQ(lines[1], "[info] exit: pictures in 0 ms");
    EXPECT_EQ(lines[2], "[info] exit: executor in 0 ms");
    // Only the start of the line is compared, because the total time differs from run to run.
    EXPECT_EQ(lines[3].rfind("[info] exit: steps done in ", 0), 0u);
}

namespace {
void hangInStep() {
    // The death test reads the child's standard error, so the log has to go there for the message
    // to be matched.
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("err", std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cerr)));
    app::ExitWatch watch(std::chrono::milliseconds(1000));
    watch.step("realtime", [] {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock lock(m);
        // The predicate stays false, so even a spurious wake-up goes back to waiting.
        cv.wait(lock, [] { return false; }); // a step that never finishes
    });
}
void hangAfterSteps() {
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("err", std::make_shared<spdlog::sinks::ostream_sink_mt>(std::cerr)));
    { app::ExitWatch watch(std::chrono::milliseconds(300)); }
    // The watch object is already gone here, but its time limit must still apply to whatever
    // follows the steps.
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    cv.wait(lock, [] { return false; });
}
} // namespace

TEST(ExitWatchDeathTest, AHungStepEndsTheProcessNamingTheStep) {
    // This style starts the test program afresh for the child, instead of going on from a fork of
    // a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hangInStep(), ::testing::ExitedWithCode(1), "exit: still in \"realtime\" after 1 s; ending the process");
    EXPECT_EXIT(hangAfterSteps(), ::testing::ExitedWithCode(1), "still in \"wx teardown\"");
}
