/*
 * Decides at start-up what became of an earlier update attempt and closes what it left open.
 * startup takes one of two paths: where changing the install needs elevation, confirmUpdate only
 * reads the journal and answers with marker files in the per-user workspace; otherwise
 * actOnJournal works on the journal while the install lock is held. Both fill the same
 * StartupResult, which tells the caller what to report, whether an update is ready and whether to
 * exit. confirmsJournal is the test they share for an install whose files are already swapped.
 */
#include "update/install_lock_wait.h"
#include "update/update_operations.h"

#include "swapkeeper/history.h"
#include "swapkeeper/install_description.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/strict_json.h"
#include "swapkeeper/text.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
constexpr std::uint64_t kOutcomeLimit = 65536;
constexpr int kOutcomeDepth = 4;
// Added to the journal's confirm time before a start by hand may confirm: with a clamped confirmMs
// of 60000, the journal must be more than 70 s old.
constexpr std::chrono::milliseconds kStartMargin{10000};

// Compares parsed versions, not strings. Text that doesn't parse, or an unknown running version,
// counts as no match, so neither can lead to a confirmation.
bool isRunningVersion(const sk::Updater& updater, const std::string& text) {
    const auto version = sk::parseVersion(text);
    const auto& running = updater.state().runningVersion;
    return version && running && sk::compareVersions(*version, *running) == 0;
}

// The apply tool waits confirmMs for the version it started, from the moment it saved the
// journal as swapped. After that nobody else will confirm: a start by hand of the new version
// must, or the attempt stays open and no update could ever follow.
bool toolStoppedWaiting(const sk::Updater& updater, const sk::Journal& journal) {
    std::error_code error;
    // The age of the file stands for the time since the swap, so any further write to the journal
    // restarts the wait. If the time can't be read, the answer is false and the decision stays
    // with the tool.
    const auto written = std::filesystem::last_write_time(sk::journalFile(updater.state().layout), error);
    if (error)
        return false;
    const auto waited =
        std::chrono::milliseconds(sk::clampTimeouts(journal.timeouts).confirmMs) + kStartMargin;
    return std::chrono::file_clock::now() - written > waited;
}

// The running version must match in every case; after that, either being started by the update or
// the tool's wait having run out is enough. The file time is looked up only when the program was
// not relaunched.
bool confirmsJournal(const sk::Updater& updater, const sk::Journal& journal,
                     const sk::StartupResult& result) {
    if (isRunningVersion(updater, journal.to) && (result.relaunched || toolStoppedWaiting(updater, journal)))
        return true;
    logLine(updater, "not confirming the update to " + journal.to + " from version " +
                         updater.state().options.currentVersion +
                         (result.relaunched ? "" : " (not started by the update)"));
    return false;
}

// Expects the install lock to be held by the caller. The journal comes by value because the
// swapped case edits it before saving.
void actOnJournal(sk::Updater& updater, sk::Journal journal, sk::StartupResult& result) {
    auto& state = updater.state();
    const auto& options = state.options;
    switch (journal.state) {
    case sk::JournalState::staged: {
        const auto to = sk::parseVersion(journal.to);
        // Strictly newer only: staged 2.1.0 is offered while 2.0.0 runs, but dropped once 2.1.0 or
        // 2.2.0 runs. A version that doesn't parse is dropped too.
        if (to && state.runningVersion && sk::compareVersions(*to, *state.runningVersion) > 0) {
            result.ready = sk::PreparedUpdate{journal.id, journal.from, journal.to, false};
            // ready and error can both be set here: the update can still be applied, and the error
            // tells why the last try didn't go through.
            if (!journal.lastError.empty())
                result.error = sk::fail(sk::ErrorKind::busy, journal.lastError);
            return;
        }
        logLine(updater,
                "dropping the staged update to " + journal.to + ": not newer than " + options.currentVersion);
        sk::retireToTrash(*state.fs, state.layout, journal.id, options.log);
        sk::archiveJournal(*state.fs, state.layout, journal.id, options.log);
        return;
    }
    case sk::JournalState::swapped: {
        // Only the new version that the apply tool started may confirm; anything else running
        // while the tool waits (the old version started by hand, say) leaves the decision to it.
        if (!confirmsJournal(updater, journal, result))
            return;
        // The confirmed state must be on disk before anything is retired. If the save fails, the
        // journal still says swapped and the next start can try again.
        journal.state = sk::JournalState::confirmed;
        journal.outcome = sk::JournalOutcome{"updated", "", ""};
        journal.reported = true;
        if (auto saved = saveWorkspaceJournal(updater, journal); !saved) {
            result.error = std::move(saved).error();
            return;
        }
        result.finished = sk::UpdateOutcome{false, journal.from, journal.to, "", ""};
        // The journal stays in place here. The next start finds it confirmed and already reported,
        // so it stays silent and archives it.
        sk::retireToTrash(*state.fs, state.layout, journal.id, options.log);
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
            // Inside the unreported branch, so one rolled-back attempt enters the history once.
            if (rolledBack)
                sk::recordFailure(*state.fs, journal, sk::historyFile(state.layout.folder), options.log);
        }
        sk::retireToTrash(*state.fs, state.layout, journal.id, options.log);
        sk::archiveJournal(*state.fs, state.layout, journal.id, options.log);
        return;
    }
    // The attempt stopped midway, so the apply helper is started for the same id and this process
    // is asked to exit. If the launch fails, the program keeps running and carries the error.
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
// The helper reads its task from a file, so a failed write returns before anything is launched.
sk::Result<sk::Unit> requestRepair(sk::Updater& updater, const sk::Journal& journal) {
    auto file = writeElevationRequest(updater, elevationRequest(updater, journal.id, true));
    if (!file)
        return std::move(file).error();
    return launchElevatedHelper(updater, journal.id, *file);
}

// A missing key or a value of another type gives an empty string; get on a non-string would throw.
std::string stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What an administrator run's waiter left when that run stopped before it recorded the attempt.
void reportOutcomeFile(sk::Updater& updater, sk::StartupResult& result) {
    auto& state = updater.state();
    auto names = state.fs->list(state.userWorkspace);
    if (!names)
        return;
    constexpr std::string_view prefix = "outcome-";
    constexpr std::string_view suffix = ".json";
    // Stops at the first file it can report, so further ones wait for later starts. Files that
    // can't be read or parsed are passed over without a marker.
    for (const auto& name : names.value()) {
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        // "outcome-7.json" has 14 characters: 8 of prefix and 5 of suffix leave the id "7".
        const auto id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (state.fs->exists(sk::reportedMarker(state.userWorkspace, id)))
            continue;
        auto text = state.fs->read(state.userWorkspace / sk::fromUtf8(name), kOutcomeLimit);
        if (!text)
            continue;
        auto parsed = sk::parseStrictJson(text.value(), kOutcomeDepth);
        if (!parsed || !parsed->is_object())
            continue;
        // The target version isn't taken from the file, so it stays empty; updateOutcomeText has
        // its own sentence for that.
        result.finished = sk::UpdateOutcome{true, state.options.currentVersion, "",
                                            stringMember(*parsed, "reason"), stringMember(*parsed, "detail")};
        markReported(updater, id);
        return;
    }
}

// The administrator run owns the journal of an install that needs an administrator; this side
// only reads it and answers through files in the per-user workspace.
void confirmUpdate(sk::Updater& updater, sk::StartupResult& result) {
    auto& state = updater.state();
    if (auto journal = readWorkspaceJournal(updater)) {
        const bool reported = state.fs->exists(sk::reportedMarker(state.userWorkspace, journal->id));
        switch (journal->state) {
        case sk::JournalState::swapping:
        case sk::JournalState::rollingBack:
            if (auto launched = requestRepair(updater, journal.value()))
                result.exitNow = true;
            else
                result.error = std::move(launched).error();
            break;
        case sk::JournalState::swapped:
            if (!confirmsJournal(updater, journal.value(), result))
                break;
            (void)state.fs->replace(sk::confirmedMarker(state.userWorkspace, journal->id), "confirmed");
            // The journal itself still says swapped, since this side doesn't write it. The success
            // is therefore reported here, and the reported marker keeps later starts from
            // repeating it.
            [[fallthrough]];
        case sk::JournalState::confirmed:
            if (!reported) {
                result.finished = sk::UpdateOutcome{false, journal->from, journal->to, "", ""};
                markReported(updater, journal->id);
            }
            break;
        case sk::JournalState::rolledBack:
            if (!reported) {
                // Reported even without an outcome, so no attempt goes unreported.
                const auto outcome = journal->outcome.value_or(sk::JournalOutcome{});
                result.finished =
                    sk::UpdateOutcome{true, journal->from, journal->to, outcome.reason, outcome.detail};
                sk::recordFailure(*state.fs, journal.value(), sk::historyFile(state.userWorkspace),
                                  state.options.log);
                markReported(updater, journal->id);
            }
            break;
        case sk::JournalState::staged:
            break;
        }
    }
    // One start reports at most one outcome, and none from a file when a repair was just launched.
    if (result.finished || result.exitNow)
        return;
    reportOutcomeFile(updater, result);
}
} // namespace

sk::StartupResult startup(sk::Updater& updater, const std::optional<std::string>& relaunch) {
    auto& state = updater.state();
    sk::StartupResult result;
    // Presence alone counts; an empty value also means the update started this process.
    result.relaunched = relaunch.has_value();
    const auto journalPath = sk::journalFile(state.layout);
    if (!state.fs->exists(journalPath) && !state.fs->isFolder(state.userWorkspace))
        return result;
    // Only a definite yes goes this way; an error from the check falls through to the locked path.
    if (auto elevated = needsElevation(updater); elevated && elevated.value()) {
        confirmUpdate(updater, result);
        return result;
    }
    if (!state.fs->exists(journalPath))
        return result;
    // Taken before the journal is read, so the state acted on can't be changed by another lock
    // holder in between. It is held until startup returns.
    auto lock = sk::acquireLock(sk::lockFile(state.layout), kInstallLockWaitMs);
    if (!lock) {
        result.error = std::move(lock).error();
        return result;
    }
    auto journal = readWorkspaceJournal(updater);
    if (!journal) {
        // The journal existed before the wait for the lock, but its holder may have removed it
        // meanwhile; that is no error.
        if (journal.error().kind == sk::ErrorKind::notFound)
            return result;
        logLine(updater, "the update journal is unreadable: " + journal.error().message);
        // Archived under a fixed name because an unreadable journal yields no id. The read error
        // still goes to the caller.
        sk::archiveJournal(*state.fs, state.layout, "damaged", state.options.log);
        result.error = std::move(journal).error();
        return result;
    }
    actOnJournal(updater, std::move(journal).value(), result);
    return result;
}

} // namespace sonvela::update
