/*
 * Carries out disk steps one after another in the order they were asked, on a thread of its own
 * when given a way to the UI, otherwise at once on the caller's thread. Writes, removals and syncs
 * all become a `Step` and pass through `Impl::add`, which may merge a write into one still waiting
 * for the same file. The thread's `loop` performs each step without the lock and hands the outcome
 * to the callbacks through `toUi`. Destruction waits until the queue is empty.
 */
#include "context/kept_writer.h"

#include "core/named_thread.h"
#include "platform/durable_files.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace sonvela::app {

// `mutex` guards `steps`, `failed`, `busy` and `stopping`; `toUi` is set once at construction and
// read without it.
struct KeptWriter::Impl {
    // Either `writes` and `text` are set, or `work` is; an empty `writes` is how `perform` and
    // `add` tell them apart.
    struct Step {
        std::function<Result<Unit>()> work;
        std::vector<Done> dones;
        std::filesystem::path writes; ///< the file a write step writes, for a later write to replace
        std::string text;
    };

    ToUi toUi;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Step> steps;
    std::set<std::filesystem::path> failed; ///< files whose last write failed
    // Set while a step is off the queue but not finished; without it `flush` would take the last
    // write for done while it is still running.
    bool busy = false;
    bool stopping = false;
    NamedThread thread;

    explicit Impl(ToUi ui) : toUi(std::move(ui)) {
        if (toUi)
            thread = NamedThread("kept-store", [this] { loop(); });
    }

    ~Impl() {
        if (!thread.joinable())
            return;
        {
            // Set under the lock, so the thread can't check the flag, miss the wake and then sleep
            // for good.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Called without the lock held, so a callback may ask for more steps.
    void tell(std::vector<Done> dones, const Result<Unit>& outcome) {
        for (auto& done : dones)
            if (done) {
                if (toUi)
                    toUi([done = std::move(done), outcome] { done(outcome); });
                else
                    done(outcome);
            }
    }

    Result<Unit> perform(Step& step) {
        try {
            if (step.writes.empty())
                return step.work();
            auto written = platform::writeDurably(step.writes, step.text);
            // Taken only after the write, so a slow disk doesn't hold up callers adding steps.
            std::lock_guard lock(mutex);
            if (written)
                failed.erase(step.writes);
            else
                failed.insert(step.writes);
            return written;
        } catch (const std::exception& e) { // a path's conversion may throw; nothing is lost unsaid
            return Error{0, "file", "Couldn't write to the disk.", e.what()};
        }
    }

    void add(Step step) {
        if (!toUi) {
            const auto outcome = perform(step);
            tell(std::move(step.dones), outcome);
            return;
        }
        {
            std::lock_guard lock(mutex);
            // Only past other writes: a removal or a move asked after the waiting write must still
            // see the file as it was asked then.
            if (!step.writes.empty())
                for (auto waiting = steps.rbegin(); waiting != steps.rend() && !waiting->writes.empty();
                     ++waiting)
                    if (waiting->writes == step.writes) {
                        // Only the newest text matters, and each caller still hears the outcome.
                        // With write a, remove b, write c waiting, a new write of c merges, while
                        // a new write of a stops at the removal and queues behind it.
                        waiting->text = std::move(step.text);
                        for (auto& done : step.dones)
                            waiting->dones.push_back(std::move(done));
                        return;
                    }
            steps.push_back(std::move(step));
        }
        wake.notify_one();
    }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !steps.empty(); });
            if (steps.empty()) // stopping, and everything asked is done
                return;
            // Moved off the queue before unlocking, so `add` can't change a text that is being
            // written.
            Step step = std::move(steps.front());
            steps.pop_front();
            busy = true;
            lock.unlock();
            const auto outcome = perform(step);
            if (!outcome)
                spdlog::error("takes: {} ({})", outcome.error().message, outcome.error().details);
            // Told before `busy` drops, so once `flush` sees the queue idle the outcomes are
            // already handed to `toUi`.
            tell(std::move(step.dones), outcome);
            lock.lock();
            busy = false;
            if (steps.empty())
                idle.notify_all();
        }
    }
};

KeptWriter::KeptWriter(ToUi toUi) : m_impl(std::make_unique<Impl>(std::move(toUi))) {}

KeptWriter::~KeptWriter() = default;

void KeptWriter::write(std::filesystem::path file, std::string text, Done done) {
    Impl::Step step;
    step.writes = std::move(file);
    step.text = std::move(text);
    step.dones.push_back(std::move(done));
    m_impl->add(std::move(step));
}

void KeptWriter::remove(std::vector<std::filesystem::path> files, Done done) {
    run(
        [files = std::move(files)]() -> Result<Unit> {
            // Stops at the first failure and leaves the files after it, so the order of the list
            // matters.
            for (const auto& file : files)
                if (auto removed = platform::removeDurably(file); !removed)
                    return removed;
            return Unit{};
        },
        std::move(done));
}

void KeptWriter::sync(std::filesystem::path file, Done done) {
    // A recording still being made has no file of its name yet: nothing to flush.
    run(
        [file = std::move(file)]() -> Result<Unit> {
            auto synced = platform::syncDurably(file);
            if (!synced && synced.error().code == "missing")
                return Unit{};
            return synced;
        },
        std::move(done));
}

// Leaves `writes` empty, which also makes the step a barrier that later writes don't merge across.
void KeptWriter::run(std::function<Result<Unit>()> work, Done done) {
    Impl::Step step;
    step.work = std::move(work);
    step.dones.push_back(std::move(done));
    m_impl->add(std::move(step));
}

// True as well for a file never written or still waiting, so it means something only after
// `flush`.
bool KeptWriter::holds(const std::filesystem::path& file) const {
    std::lock_guard lock(m_impl->mutex);
    return !m_impl->failed.contains(file);
}

// True says the queue ran empty in time; a failed write counts as finished, and `holds` tells of
// it.
bool KeptWriter::flush(std::chrono::milliseconds deadline) {
    if (!m_impl->toUi)
        return true;
    std::unique_lock lock(m_impl->mutex);
    return m_impl->idle.wait_for(lock, deadline, [this] { return m_impl->steps.empty() && !m_impl->busy; });
}

} // namespace sonvela::app
