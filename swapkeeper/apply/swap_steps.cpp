/*
 * Ties the file moves of Swapper to the journal, so that the journal on disk tells a later start
 * how far a swap or a rollback got. swapIn records success only after the last move, while
 * rollBack records its intent before the first undo. Both change the caller's journal in memory as
 * well as the saved one.
 */
#include "apply/swap_steps.h"

#include <algorithm>

namespace swapkeeper {
namespace {

constexpr std::uint64_t kJournalLimit = 1048576;
// Retries come on top of the first undo: at most four undo calls, with three pauses of 2 s between
// them.
constexpr int kUndoRetries = 3;
constexpr std::chrono::milliseconds kUndoRetryDelay{2000};

} // namespace

Result<Journal> readWorkspaceJournal(FileSystem& fs, const Workspace& layout) {
    auto text = fs.read(journalFile(layout), kJournalLimit);
    if (!text)
        return std::move(text).error();
    auto journal = readJournal(*text);
    // Its waits and retries size sleeps and loops of this run, so they are bounded here, once.
    if (journal)
        journal->timeouts = clampTimeouts(journal->timeouts);
    return journal;
}

Result<Unit> SwapSteps::saveJournal(const Journal& journal) const {
    auto saved = m_fs.replace(journalFile(m_layout), writeJournal(journal));
    if (!saved)
        say("can't save the journal: " + saved.error().message);
    return saved;
}

Swapper SwapSteps::swapper(const Journal& journal) const {
    const RetryPolicy retry{journal.timeouts.retryAttempts, journal.timeouts.retryDelayMs,
                            journal.timeouts.retryMaxDelayMs};
    // The sleep function captures this, so the swapper mustn't be used after this SwapSteps is
    // gone.
    return Swapper(
        m_fs, m_layout, journal.id, retry, [this](std::chrono::milliseconds t) { m_host.sleep(t); }, m_log);
}

std::optional<RollBackCause> SwapSteps::swapIn(Journal& journal) const {
    say("swapping " + std::to_string(journal.moves.size()) + " entries");
    if (auto applied = swapper(journal).apply(journal.moves); !applied) {
        const auto kind = applied.error().kind;
        // Both kinds mean that something held the entry, and Swapper has already used up its
        // retries on them.
        const bool held = kind == ErrorKind::inUse || kind == ErrorKind::notWritable;
        return RollBackCause{held ? "in-use" : "io", applied.error().message};
    }
    journal.state = JournalState::swapped;
    if (auto saved = saveJournal(journal); !saved)
        return RollBackCause{"io", saved.error().message};
    return std::nullopt;
}

bool SwapSteps::rollBack(Journal& journal, const std::string& reason, const std::string& detail) const {
    say("rolling back (" + reason + "): " + detail);
    // Saved before anything moves back, so a crash during the undo leaves a journal that says
    // rolling back. A failed save doesn't stop the undo.
    journal.state = JournalState::rollingBack;
    (void)saveJournal(journal);
    auto undone = swapper(journal).undo(journal.moves);
    for (int retry = 0; !undone && retry < kUndoRetries; ++retry) {
        say("the rollback is incomplete, trying again: " + undone.error().message);
        m_host.sleep(kUndoRetryDelay);
        // Undo can be repeated with the same moves, because it skips entries that are already back
        // and keeps its progress file until it succeeds.
        undone = swapper(journal).undo(journal.moves);
    }
    if (!undone) {
        say("the rollback is incomplete and will be retried on the next start: " + undone.error().message);
        return false;
    }
    journal.state = JournalState::rolledBack;
    journal.outcome = JournalOutcome{"rolled-back", reason, detail};
    journal.reported = false;
    (void)saveJournal(journal);
    return true;
}

std::optional<std::uint32_t> waitForOtherPrograms(ApplyHost& host, const std::filesystem::path& folder,
                                                  const std::filesystem::path& own,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  std::chrono::milliseconds poll) {
    for (;;) {
        auto running = host.processesIn(folder);
        const auto ours = host.processesIn(own);
        std::erase_if(running, [&](std::uint32_t pid) {
            return std::find(ours.begin(), ours.end(), pid) != ours.end();
        });
        if (running.empty())
            return std::nullopt;
        // Checked after the listing, so even a deadline already past gets one look.
        if (host.now() >= deadline)
            return running.front();
        host.sleep(poll);
    }
}

} // namespace swapkeeper
