/*
 * Hands saved envelopes from callers to one worker thread through a queue guarded by a mutex. The
 * worker sleeps on the condition variable, posts one body at a time and fulfils a promise once
 * stop is set and the queue is empty. stop() waits on that promise, since a thread join has no
 * time limit, and either joins or detaches the worker.
 */
#include "report/outbox.h"
#include "core/named_thread.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace sonvela::report {

// Owned jointly by the Outbox and the worker's lambda, so a detached worker still has its queue
// and mutex after the Outbox is gone.
struct Outbox::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<QueuedEnvelope> queue;
    bool stop = false;
    std::promise<void> done;
    // Initialised from `done`, so it must stay declared after it.
    std::future<void> doneFuture = done.get_future();
    sonvela::NamedThread worker;
};

Outbox::Outbox(Post post) : m_shared(std::make_shared<Shared>()) {
    auto logger = spdlog::default_logger();
    m_shared->worker =
        sonvela::NamedThread("report-outbox", [shared = m_shared, post = std::move(post), logger] {
            std::unique_lock lock(shared->mutex);
            for (;;) {
                shared->cv.wait(lock, [&] { return shared->stop || !shared->queue.empty(); });
                // Checking the queue rather than `stop` makes the worker drain what is left before
                // it ends.
                if (shared->queue.empty())
                    break; // stop set and everything posted
                auto envelope = std::move(shared->queue.front());
                shared->queue.pop_front();
                // Posting can take seconds; without the lock, enqueue() and stop() don't wait for
                // it.
                lock.unlock();
                const int status = post(envelope.body);
                if (status >= 200 && status <= 299)
                    logger->info("report: sent one from the last run");
                // A saved crash report is kept for the next start only while the server could not be
                // reached; once it answered, the report has had its chance.
                if (!envelope.file.empty() && status != 0) {
                    std::error_code ec;
                    std::filesystem::remove(envelope.file, ec);
                }
                lock.lock();
            }
            lock.unlock();
            shared->done.set_value();
        });
}

Outbox::~Outbox() {
    if (m_shared->worker.joinable())
        stop(std::chrono::milliseconds(0));
}

void Outbox::enqueue(QueuedEnvelope envelope) {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(envelope));
    }
    m_shared->cv.notify_one();
}

bool Outbox::stop(std::chrono::milliseconds limit) {
    if (!m_shared->worker.joinable())
        return true;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->cv.notify_one();
    if (m_shared->doneFuture.wait_for(limit) == std::future_status::ready) {
        m_shared->worker.join();
        return true;
    }
    m_shared->worker.detach(); // keeps its own share of the queue and finishes by itself
    return false;
}

} // namespace sonvela::report
