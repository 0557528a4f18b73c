/*
 * Runs jobs on real worker threads and checks where, in what order and whether they and their
 * callbacks run. Work goes from Executor::run or post to a worker; the outcome of run travels
 * through the UiQueue's poster and is delivered only when the test thread pumps that queue with
 * runUntil or drain. Latches, rather than guesses about timing, hold workers at a known point in
 * most of the ordering tests. Results written by workers are atomic or behind a mutex, while those
 * written by callbacks are plain variables, since callbacks run on the test thread.
 */
#include "core/executor.h"
#include "support/log_capture.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sonvela;
using sonvela::test::LogCapture;
using sonvela::test::UiQueue;

namespace {
// The queue belongs to the fixture and each pool to a test body, so the pool is gone, with its
// workers stopped, before the queue its poster leads to.
struct PoolFixture : ::testing::Test {
    UiQueue ui;
};
} // namespace

TEST_F(PoolFixture, RunDeliversTheOutcomeOnceOnTheUiSide) {
    Executor pool(ui.poster(), 3);
    int calls = 0;
    std::thread::id workThread, doneThread;
    pool.run(
        CancelToken(),
        [&] {
            workThread = std::this_thread::get_id();
            return Result<int>(42);
        },
        [&](Result<int> r) {
            ++calls;
            doneThread = std::this_thread::get_id();
            EXPECT_EQ(r.value(), 42);
        });
    // Callbacks run inside this call, on the test thread; without it the result would stay queued.
    ASSERT_TRUE(ui.runUntil([&] { return calls == 1; }));
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(doneThread, std::this_thread::get_id());
}

TEST_F(PoolFixture, CancelledTokenDropsTheResultBeforeOrAfterTheWork) {
    // With a single worker the jobs run one after the other, so once the second has ended the
    // first has too, and both are counted in worked.
    Executor pool(ui.poster(), 1);
    std::atomic<int> worked{0};
    bool called = false;
    auto work = [&] {
        ++worked;
        return Result<Unit>(Unit{});
    };

    CancelToken before;
    before.cancel();
    pool.run(before, work, [&](Result<Unit>) { called = true; });

    CancelToken after;
    pool.run(after, work, [&](Result<Unit>) { called = true; });
    ASSERT_TRUE(ui.waitPending()); // the second work ended; its callback waits for the UI side
    // The work is over but its callback is still queued. The token therefore has to be looked at
    // again on delivery; a check made only on the worker would let this callback through.
    after.cancel();
    ui.drain();
    EXPECT_EQ(worked, 2); // cancelled work still runs to its end
    EXPECT_FALSE(called);
}

// A delete made with a page's token while every worker is busy, and the page closes before a worker
// is free: the work still runs, only its answer is dropped; later work runs after it.
TEST_F(PoolFixture, WorkCancelledWhileQueuedStillRunsWithoutCallingBack) {
    Executor pool(ui.poster(), 1);
    // busy tells that the only worker is inside the blocking task, and release keeps it there
    // until all the later jobs are queued and five of them cancelled.
    std::latch busy(1), release(1);
    pool.post([&] {
        busy.count_down();
        release.wait();
    });
    busy.wait();
    std::atomic<int> withdrawnRan{0};
    bool withdrawnAnswered = false;
    for (int i = 0; i < 5; ++i) {
        CancelToken withdrawn;
        pool.run(
            withdrawn,
            [&] {
                ++withdrawnRan;
                return Result<Unit>(Unit{});
            },
            [&](Result<Unit>) { withdrawnAnswered = true; });
        withdrawn.cancel();
    }
    bool fresh = false;
    pool.run(
        CancelToken(), [] { return Result<int>(7); }, [&](Result<int> r) { fresh = r.ok(); });
    release.count_down();
    // The fresh job was queued last, so its answer also proves that the five before it have
    // finished.
    ASSERT_TRUE(ui.runUntil([&] { return fresh; }));
    EXPECT_EQ(withdrawnRan, 5) << "one worker runs in order: the withdrawn work ran before the fresh one";
    EXPECT_FALSE(withdrawnAnswered);
}

TEST_F(PoolFixture, WorkThatThrowsStillCompletesWithAnError) {
    LogCapture log;
    Executor pool(ui.poster(), 2);
    // Empty means the callback hasn't come yet, which differs from a callback bringing an error.
    std::optional<Result<int>> got;
    pool.run(
        CancelToken(), []() -> Result<int> { throw std::runtime_error("disk on fire"); },
        [&](Result<int> r) { got = std::move(r); });
    ASSERT_TRUE(ui.runUntil([&] { return got.has_value(); }));
    ASSERT_FALSE(got->ok());
    EXPECT_EQ(got->error().code, "internal");
    EXPECT_FALSE(got->error().message.empty());
    EXPECT_EQ(got->error().details, "disk on fire");
    EXPECT_TRUE(log.contains("[error] executor: task threw: disk on fire"));
}

namespace {
// A result type of another library, which says itself how a job of its type ends on a throw.
struct OtherOutcome {
    bool ok = true;
    std::string why;
};
} // namespace

// Run's outcome for a throwing job is built here for OtherOutcome, in place of the error Result
// used for Result types. The specialization has to stand before the first run with this type, or
// the program is ill-formed.
template <> struct sonvela::ThrownWork<OtherOutcome> {
    static OtherOutcome outcome(const std::string& what) { return {false, "threw: " + what}; }
};

TEST_F(PoolFixture, WorkOfAnotherResultTypeThatThrowsEndsWithThatTypesFailure) {
    LogCapture log;
    Executor pool(ui.poster(), 1);
    std::vector<OtherOutcome> got;
    pool.run(
        CancelToken(), []() -> OtherOutcome { throw std::runtime_error("disk on fire"); },
        [&](OtherOutcome o) { got.push_back(std::move(o)); });
    // An int carries no what(), so the outcome gets a fixed text instead: "threw: non-standard
    // exception".
    pool.run(
        CancelToken(), []() -> OtherOutcome { throw 17; },
        [&](OtherOutcome o) { got.push_back(std::move(o)); });
    ASSERT_TRUE(ui.runUntil([&] { return got.size() == 2; }));
    EXPECT_FALSE(got[0].ok);
    EXPECT_EQ(got[0].why, "threw: disk on fire");
    EXPECT_FALSE(got[1].ok);
    EXPECT_EQ(got[1].why, "threw: non-standard exception");
}

TEST_F(PoolFixture, ThrowingTasksAreLoggedAndTheWorkerGoesOn) {
    LogCapture log;
    Executor pool(ui.poster(), 1);
    std::latch done(1);
    pool.post([] { throw std::runtime_error("boom"); });
    pool.post([] { throw 17; });
    // One worker takes the tasks in order, so reaching this one proves it survived both throws and
    // has already logged them.
    pool.post([&] { done.count_down(); });
    done.wait();
    EXPECT_TRUE(log.contains("[error] executor: task threw: boom"));
    EXPECT_TRUE(log.contains("[error] executor: task threw a non-standard exception"));
}

TEST_F(PoolFixture, TasksStartInPostingOrderAndAFourthWaitsForAFreeWorker) {
    Executor pool(ui.poster(), 3);
    std::mutex m;
    std::vector<int> started;
    std::latch release(1);
    std::latch threeRunning(3);
    std::latch fourthRan(1);
    for (int i = 0; i < 3; ++i)
        pool.post([&, i] {
            {
                // The lock ends with this inner block, before the wait on release. Held across the
                // wait, it would keep the other two tasks from counting down, and the test would
                // hang.
                std::lock_guard lock(m);
                started.push_back(i);
            }
            threeRunning.count_down();
            release.wait();
        });
    pool.post([&] {
        {
            std::lock_guard lock(m);
            started.push_back(3);
        }
        fourthRan.count_down();
    });
    threeRunning.wait();
    {
        // Each task records itself before counting down, so all three are in the list by now; a
        // fourth entry would mean a task started without a free worker.
        std::lock_guard lock(m);
        EXPECT_EQ(started.size(), 3u);
    }
    release.count_down();
    fourthRan.wait();
    std::lock_guard lock(m);
    ASSERT_EQ(started.size(), 4u);
    // Only the last place is certain: the first three run on different threads and may record
    // themselves in any order.
    EXPECT_EQ(started.back(), 3);
}

TEST_F(PoolFixture, DestructionDropsQueuedTasksAndWaitsForRunningOnes) {
    std::atomic<int> finished{0}, dropped{0};
    {
        Executor pool(ui.poster(), 3);
        std::latch running(3);
        for (int i = 0; i < 3; ++i)
            pool.post([&] {
                running.count_down();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
        running.wait();
        // All three workers are still in their 20 ms sleep, so these tasks are queued when the
        // block ends and the pool is destroyed.
        for (int i = 0; i < 10; ++i)
            pool.post([&] { ++dropped; });
    }
    // A value of 3 right after the block shows that destruction waited for the sleepers. The other
    // counter goes up only when a queued task runs, so it must stay at 0.
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(dropped, 0);
}

TEST_F(PoolFixture, ZeroThreadsNeverRunsATask) {
    bool ran = false;
    {
        Executor pool(ui.poster(), 0);
        // Posting to a pool without workers is accepted, and destruction must still return with
        // the task left in the queue.
        pool.post([&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}
