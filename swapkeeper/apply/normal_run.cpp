/*
 * Applies a staged update with the user's own rights and starts the app again. runNormal waits for
 * the old programs to end, takes the lock, and lets the journal's state choose between undoing,
 * swapping and doing nothing. The swap saves its plan first, moves the files, frees the lock and
 * starts the new version. That version confirms by changing the journal, which is watched here
 * until it moves on, the app exits or time runs out. If the start fails or the app ends
 * unconfirmed, the files are moved back and the previous version is started.
 */
#include "apply/normal_run.h"

#include "apply/swap_steps.h"
#include "swapkeeper/file.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

namespace swapkeeper {
namespace {

// Keeps references to the options, file system, host and log, so they must outlive it. m_layout
// stands before m_steps because m_steps is built from it.
class Run {
public:
    Run(const RunOptions& options, FileSystem& fs, ApplyHost& host, const ApplyLog& log, Workspace layout)
        : m_options(options), m_fs(fs), m_host(host), m_log(log), m_layout(std::move(layout)),
          m_steps(fs, host, log, m_layout) {}

    Outcome repair(Journal journal);
    Outcome swapAndStart(Journal journal, Lock lock);

private:
    Outcome awaitConfirmation(Journal journal, std::unique_ptr<RunningApp> app);
    Outcome rollBack(Journal& journal, const std::string& reason, const std::string& detail);
    void startApp(const Journal& journal, const std::string& which);
    LaunchSpec launchSpec(const Journal& journal);
    void log(std::string_view line) const {
        if (m_log)
            m_log(line);
    }

    const RunOptions& m_options;
    FileSystem& m_fs;
    ApplyHost& m_host;
    const ApplyLog& m_log;
    Workspace m_layout;
    SwapSteps m_steps;
};

// Serves the new and the previous version alike: the path is that of the installed program, and
// the swap or its undo decides which version lies there.
LaunchSpec Run::launchSpec(const Journal& journal) {
    LaunchSpec spec;
    auto program = movePath(m_layout, Location::target, journal.id, journal.executable);
    spec.program = program ? *program : installedItem(m_layout);
    spec.arguments = journal.relaunch.args;
    spec.workingFolder = m_layout.base;
    if (!journal.relaunch.cwd.empty()) {
        const std::filesystem::path cwd(journal.relaunch.cwd);
        // The folder the app ran in may be gone by now; then the base folder of the workspace is
        // used.
        if (m_fs.isFolder(cwd))
            spec.workingFolder = cwd;
    }
    // Gives the started app the id of the attempt.
    spec.environment = {{"SWAPKEEPER_RELAUNCH", journal.id}};
    spec.hideWindow = false;
    spec.detach = true;
    return spec;
}

// A failed start is only logged: the files are already back in place, so the outcome remains
// rolledBack.
void Run::startApp(const Journal& journal, const std::string& which) {
    auto started = m_host.start(launchSpec(journal));
    log("relaunching the " + which +
        " version: " + (started ? std::string("started") : started.error().message));
}

Outcome Run::rollBack(Journal& journal, const std::string& reason, const std::string& detail) {
    // After a failed undo nothing is started, as the install may hold files of both versions.
    if (!m_steps.rollBack(journal, reason, detail))
        return Outcome::failed;
    startApp(journal, "previous");
    return Outcome::rolledBack;
}

// A swapped journal is undone too, as nobody has confirmed it. With the repair option any state
// can arrive here, and a staged update, for example, is left as it is.
Outcome Run::repair(Journal journal) {
    switch (journal.state) {
    case JournalState::swapping:
    case JournalState::swapped:
    case JournalState::rollingBack:
        return rollBack(journal, "interrupted",
                        "the update was interrupted before it finished and has been undone");
    default:
        log("nothing to repair: the journal is " + stateName(journal.state));
        return Outcome::nothingToDo;
    }
}

// Needs a staged journal and the held lock. Each failure before the new version starts goes
// through rollBack, so the user gets the previous version running again and the journal gets a
// reason.
Outcome Run::swapAndStart(Journal journal, Lock lock) {
    if (auto writable = m_fs.checkWritable(m_layout.base); !writable)
        return rollBack(journal, "not-writable", writable.error().message);
    auto staged = movePath(m_layout, Location::stage, journal.id, journal.executable);
    if (!staged || !m_fs.exists(*staged))
        return rollBack(journal, "io", "the staged update has no " + journal.executable);
    auto plan = Swapper::plan(m_fs, m_layout, journal.id, journal.preserve, journal.executable);
    if (!plan)
        return rollBack(journal, "io", plan.error().message);

    journal.moves = *plan;
    journal.state = JournalState::swapping;
    // Must be on disk before swapIn moves the first file, or a run that dies midway would leave
    // nothing to undo from.
    if (auto saved = m_steps.saveJournal(journal); !saved) {
        // No file has moved yet, so the undo must not find moves to reverse.
        journal.moves.clear();
        return rollBack(journal, "io", saved.error().message);
    }
    if (auto cause = m_steps.swapIn(journal))
        return rollBack(journal, cause->reason, cause->detail);
    log("swapped; starting " + journal.to);

    // The new version takes the lock to confirm.
    lock.release();
    auto started = m_host.start(launchSpec(journal));
    if (started)
        return awaitConfirmation(std::move(journal), std::move(started).value());

    // The lock was free during the failed start, so another run may have changed the journal. It
    // is read again under the lock, and undone only if it is still this attempt in the swapped
    // state.
    auto relock = acquireLock(lockFile(m_layout), m_options.lockTimeoutMs);
    if (!relock)
        return Outcome::failed;
    auto current = readWorkspaceJournal(m_fs, m_layout);
    if (!current || current->id != journal.id || current->state != JournalState::swapped)
        return Outcome::failed;
    return rollBack(*current, "launch-failed",
                    "the new version couldn't be started: " + started.error().message);
}

// Watches the journal and the process together. Each round reads the journal first, then the exit
// code, then the clock, so a confirmation wins over an exit seen in the same round.
Outcome Run::awaitConfirmation(Journal journal, std::unique_ptr<RunningApp> app) {
    const auto deadline = m_host.now() + std::chrono::milliseconds(journal.timeouts.confirmMs);
    std::optional<std::uint32_t> exitCode;
    for (;;) {
        // A journal that can't be read at this moment (being replaced, damaged) proves nothing:
        // only a readable journal that moved on counts as the new version's confirmation.
        auto current = readAttemptJournal(m_fs, m_layout, journal.id);
        if (current && (current->id != journal.id || current->state != JournalState::swapped)) {
            log("the new version confirmed the update");
            return Outcome::updated;
        }
        exitCode = app->exitCode();
        if (exitCode)
            break;
        if (m_host.now() >= deadline) {
            // The files stay swapped and the app keeps running; a slow start is no reason to undo.
            log("no confirmation yet; the new version's startup() will confirm when it gets there");
            return Outcome::unconfirmed;
        }
        m_host.sleep(std::chrono::milliseconds(m_options.pollMs));
    }

    auto lock = acquireLock(lockFile(m_layout), m_options.lockTimeoutMs);
    if (!lock)
        return Outcome::failed;
    // Read as signed, so 4294967295 is reported as -1.
    const auto detail = "the new version exited with code " +
                        std::to_string(static_cast<std::int32_t>(*exitCode)) + " before it finished starting";
    // The app may have confirmed and ended between the last look at the journal and its exit code,
    // so the journal is read once more, now under the lock.
    auto current = readAttemptJournal(m_fs, m_layout, journal.id);
    if (current) {
        if (current->id == journal.id && current->state == JournalState::swapped)
            return rollBack(*current, "exited", detail);
        return Outcome::updated;
    }
    // The new version ended without a readable confirmation: undo from the plan this run wrote.
    log("the journal can't be read after the new version ended: " + current.error().message);
    return rollBack(journal, "exited", detail);
}

} // namespace

// Both waits come before the lock, so it isn't held while the old app shuts down. The journal read
// under the lock is the one that decides what happens.
Outcome runNormal(const RunOptions& options, FileSystem& fs, ApplyHost& host, const ApplyLog& log) {
    const auto say = [&](std::string_view line) {
        if (log)
            log(line);
    };
    auto layout = parseWorkspace(options.workspace);
    if (!layout) {
        say("not a swapkeeper workspace: " + displayPath(options.workspace));
        return Outcome::failed;
    }
    say(std::string(options.repair ? "repairing " : "applying ") + options.id + " in " +
        displayPath(layout->base));

    // Read without the lock and used only for the timeout; without a readable journal 60000 ms
    // applies.
    auto early = readWorkspaceJournal(fs, *layout);
    const std::int64_t exitMs = early ? early->timeouts.exitMs : 60000;

    // Notes the reason in the journal only if it is still this attempt and staged. The state isn't
    // changed, so a later run can still apply the update. If the lock isn't free within a second,
    // the note is skipped.
    const auto recordStillRunning = [&](const std::string& message) {
        say(message);
        if (auto lock = acquireLock(lockFile(*layout), 1000)) {
            auto journal = readWorkspaceJournal(fs, *layout);
            if (journal && journal->id == options.id && journal->state == JournalState::staged) {
                journal->lastError = message;
                (void)fs.replace(journalFile(*layout), writeJournal(*journal));
            }
        }
        return Outcome::appStillRunning;
    };

    if (options.app && !host.waitForExit(*options.app, std::chrono::milliseconds(exitMs)))
        return recordStillRunning("the app (process " + std::to_string(options.app->pid) +
                                  ") didn't exit within " + std::to_string(exitMs) + " ms");

    const auto root = installedItem(*layout);
    // A new deadline: the other programs get the full exitMs again after the app has ended.
    const auto deadline = host.now() + std::chrono::milliseconds(exitMs);
    if (auto running = waitForOtherPrograms(host, root, layout->folder, deadline,
                                            std::chrono::milliseconds(options.pollMs)))
        return recordStillRunning("another program from " + displayPath(root) +
                                  " is still running (process " + std::to_string(*running) + ")");

    auto lock = acquireLock(lockFile(*layout), options.lockTimeoutMs);
    if (!lock) {
        say(lock.error().message);
        return Outcome::busy;
    }
    auto journal = readWorkspaceJournal(fs, *layout);
    if (!journal) {
        say("no update to apply: " + journal.error().message);
        return Outcome::nothingToDo;
    }
    Run run(options, fs, host, log, *layout);
    // A half-done swap is undone whatever its id, even when this run came to apply another update.
    if (options.repair || journal->state == JournalState::swapping ||
        journal->state == JournalState::rollingBack)
        return run.repair(std::move(journal).value());
    // The id must match too, so a run doesn't apply an update that was staged after it was
    // started.
    if (journal->state == JournalState::staged && journal->id == options.id)
        return run.swapAndStart(std::move(journal).value(), std::move(lock).value());
    say("nothing to do: the journal is " + stateName(journal->state) + " for attempt " + journal->id);
    return Outcome::nothingToDo;
}

} // namespace swapkeeper
