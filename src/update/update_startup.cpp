#include "update/update_operations.h"

#include "swapkeeper/history.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
constexpr std::int64_t kLockWaitMs = 5000;

bool isRunningVersion(const sk::Updater& updater, const std::string& text) {
    const auto version = sk::parseVersion(text);
    const auto& running = updater.state().runningVersion;
    return version && running && sk::compareVersions(*version, *running) == 0;
}

void actOnJournal(sk::Updater& updater, sk::Journal journal, sk::StartupResult& result) {
    auto& state = updater.state();
    const auto& options = state.options;
    switch (journal.state) {
    case sk::JournalState::staged: {
        const auto to = sk::parseVersion(journal.to);
        if (to && state.runningVersion && sk::compareVersions(*to, *state.runningVersion) > 0) {
            result.ready = sk::PreparedUpdate{journal.id, journal.from, journal.to, false};
            if (!journal.lastError.empty())
                result.error = sk::fail(sk::ErrorKind::busy, journal.lastError);
            return;
        }
        logLine(updater,
                "dropping the staged update to " + journal.to + ": not newer than " + options.currentVersion);
        sk::retireToTrash(state.fs, state.layout, journal.id, options.log);
        sk::archiveJournal(state.fs, state.layout, journal.id, options.log);
        return;
    }
    case sk::JournalState::swapped: {
        // Only the new version that the apply tool started may confirm; anything else running
        // while the tool waits (the old version started by hand, say) leaves the decision to it.
        if (!result.relaunched || !isRunningVersion(updater, journal.to)) {
            logLine(updater, "not confirming the update to " + journal.to + " from version " +
                                 options.currentVersion +
                                 (result.relaunched ? "" : " (not started by the update)"));
            return;
        }
        journal.state = sk::JournalState::confirmed;
        journal.outcome = sk::JournalOutcome{"updated", "", ""};
        journal.reported = true;
        if (auto saved = saveWorkspaceJournal(updater, journal); !saved) {
            result.error = std::move(saved).error();
            return;
        }
        result.finished = sk::UpdateOutcome{false, journal.from, journal.to, "", ""};
        sk::retireToTrash(state.fs, state.layout, journal.id, options.log);
        return;
    }
    case sk::JournalState::confirmed:
    case sk::JournalState::rolledBack: {
        const bool rolledBack = journal.state == sk::JournalState::rolledBack;
        if (!journal.reported) {
            // Reported even without an outcome, so no attempt is archived unreported.
            const auto outcome = journal.outcome.value_or(sk::JournalOutcome{});
            result.finished =
                sk::UpdateOutcome{rolledBack, journal.from, journal.to, outcome.reason, outcome.detail};
            if (rolledBack)
                sk::recordFailure(state.fs, journal, sk::historyFile(state.layout.folder), options.log);
        }
        sk::retireToTrash(state.fs, state.layout, journal.id, options.log);
        sk::archiveJournal(state.fs, state.layout, journal.id, options.log);
        return;
    }
    case sk::JournalState::swapping:
    case sk::JournalState::rollingBack: {
        auto launched = launchApplyHelper(updater, journal.id, true);
        if (launched)
            result.exitNow = true;
        else
            result.error = std::move(launched).error();
        return;
    }
    }
}
} // namespace

sk::StartupResult startup(sk::Updater& updater, const std::optional<std::string>& relaunch) {
    auto& state = updater.state();
    sk::StartupResult result;
    result.relaunched = relaunch.has_value();
    const auto journalPath = sk::journalFile(state.layout);
    if (!state.fs.exists(journalPath))
        return result;
    auto elevated = needsElevation(updater);
    if (elevated && elevated.value())
        return result; // no administrator installs on this platform
    auto lock = sk::acquireLock(sk::lockFile(state.layout), kLockWaitMs);
    if (!lock) {
        result.error = std::move(lock).error();
        return result;
    }
    auto journal = readWorkspaceJournal(updater);
    if (!journal) {
        if (journal.error().kind == sk::ErrorKind::notFound)
            return result;
        logLine(updater, "the update journal is unreadable: " + journal.error().message);
        sk::archiveJournal(state.fs, state.layout, "damaged", state.options.log);
        result.error = std::move(journal).error();
        return result;
    }
    actOnJournal(updater, std::move(journal).value(), result);
    return result;
}

} // namespace sonvela::update
