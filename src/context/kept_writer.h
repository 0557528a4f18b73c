#pragma once
// The kept store's disk work, in the order it was asked, on a thread of its own ("kept-store"), so
// neither the window nor the shared workers wait on the disk. Each step is durable (file and folder
// flushed) before its outcome is told on the UI thread, so a step that follows it (a post that must
// not go before its record says so) runs only once the disk holds it.

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::app {

class KeptWriter {
public:
    using Done = std::function<void(Result<Unit>)>;
    using ToUi = std::function<void(std::function<void()>)>;

    /// `toUi` queues a task for the UI thread; without one every step runs at once on the caller's
    /// thread (tests, and a store kept in memory).
    explicit KeptWriter(ToUi toUi);
    /// Finishes every step asked, then joins the thread.
    ~KeptWriter();
    KeptWriter(const KeptWriter&) = delete;
    KeptWriter& operator=(const KeptWriter&) = delete;

    /// Writes `text` as `file` durably. A write to the same file still waiting is replaced by this
    /// one (typing makes many): both outcomes are told.
    void write(std::filesystem::path file, std::string text, Done done = {});
    /// Removes the files in order, each durably: a recording before the record that names it, so a
    /// crash between leaves a record naming nothing rather than a recording nothing names.
    void remove(std::vector<std::filesystem::path> files, Done done = {});
    /// Flushes a finished recording and its folder's entry for it.
    void sync(std::filesystem::path file, Done done = {});
    /// Runs `work` on the writer's thread after what was asked before, then `done` on the UI thread.
    void run(std::function<Result<Unit>()> work, Done done = {});

    /// Waits until every step asked so far is done, or `deadline` has passed: true when done. For
    /// the exit, which says what is kept only once the disk has it.
    bool flush(std::chrono::milliseconds deadline);
    /// False while the last write of `file` failed (safe from any thread): the disk doesn't hold it.
    bool holds(const std::filesystem::path& file) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonvela::app
