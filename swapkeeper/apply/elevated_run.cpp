/*
 * Installs an update, or undoes an unfinished one, with administrator rights on behalf of a
 * request from the user's side. A run checks the folders, waits for programs to end, takes the
 * workspace lock and settles any journal left by an earlier attempt. It then verifies its own copy
 * of the package, unpacks it to the stage folder, saves the planned moves and swaps. The journal
 * on disk is the shared state: its id and state tell this run, and a later one, what may still be
 * undone. After the swap the lock is given up, and marker files in the user's workspace decide
 * between keeping the new version and rolling back.
 */
#include "apply/elevated_run.h"

#include "apply/elevated_copy.h"
#include "apply/swap_steps.h"
#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/package.h"
#include "swapkeeper/staged_update.h"
#include "swapkeeper/text.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

#include <algorithm>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDescriptionLimit = 65536;
constexpr std::uint64_t kExitMarkerLimit = 64;
// Shared by repair and skipHandled, so an undone attempt reads the same in the journal whichever
// of them found it.
constexpr const char* kInterrupted = "the update was interrupted before it finished and has been undone";

// One object serves one run. It keeps references to the request, settings, host and log, so these
// must outlive it.
class Elevated {
public:
    Elevated(const ElevationRequest& request, FileSystem& fs, ApplyHost& host, const ApplyLog& log,
             const ElevatedSettings& settings)
        : m_request(request), m_fs(fs), m_host(host), m_log(log), m_settings(settings),
          m_layout(workspaceFolder(settings.installFolder, Layout::folder)),
          m_steps(fs, host, log, m_layout) {}

    Outcome run(const std::optional<ProcessRef>& app);

private:
    /// Reads swapkeeper.json of the install; false (logged) when it is missing or invalid.
    bool readDescription();
    Outcome install(Lock lock);
    Outcome repair();
    /// An outcome when the journal left in the workspace settles this run.
    std::optional<Outcome> skipHandled();
    Outcome reject(const std::string& detail, const std::string& reason);
    Outcome rollBack(Journal& journal, const std::string& reason, const std::string& detail);
    void retire(const Journal& journal) { retireToTrash(m_fs, m_layout, journal.id, m_log); }
    Result<Unit> saveJournal(const Journal& journal) { return m_steps.saveJournal(journal); }
    Result<Journal> readWorkspaceJournal() { return swapkeeper::readWorkspaceJournal(m_fs, m_layout); }
    Result<Unit> extractVerified(const fs::path& copy);
    Outcome awaitOutcome(Journal journal);
    // A journal with the identity of this attempt but no state, outcome or moves; the caller adds
    // those. It reads m_description, so readDescription must have succeeded before.
    Journal attemptJournal() const;
    fs::path elevatedFolder() const { return m_layout.folder / "elevated" / fromUtf8(m_request.id); }
    // The prefix and the request id form the name: "exited-" and an id "a1" give "exited-a1". A
    // marker of another attempt is therefore not taken for this one's.
    fs::path userFile(const std::string& prefix) const {
        return m_request.userWorkspace / fromUtf8(prefix + m_request.id);
    }
    void say(std::string_view line) const {
        if (m_log)
            m_log(line);
    }

    const ElevationRequest& m_request;
    FileSystem& m_fs;
    ApplyHost& m_host;
    const ApplyLog& m_log;
    const ElevatedSettings& m_settings;
    InstallDescription m_description;
    // Declared before m_steps because members are built in this order and m_steps is given the
    // layout.
    Workspace m_layout;
    SwapSteps m_steps;
    // Set by skipHandled after a successful undo; it makes run read the description a second time.
    bool m_undidEarlierAttempt = false;
};

Journal Elevated::attemptJournal() const {
    Journal journal;
    journal.id = m_request.id;
    journal.app = m_description.app;
    journal.from = m_description.version;
    journal.to = m_request.update.version;
    journal.executable = m_description.executable;
    return journal;
}

bool Elevated::readDescription() {
    auto text = m_fs.read(m_settings.installFolder / "swapkeeper.json", kDescriptionLimit);
    if (!text) {
        say("refusing to run elevated: no swapkeeper.json in the install folder (" + text.error().message +
            ")");
        return false;
    }
    auto description = readInstallDescription(*text);
    if (!description) {
        say("refusing to run elevated: " + description.error().message);
        return false;
    }
    // m_description changes only after a successful parse, so a failed second read leaves the
    // earlier values.
    m_description = std::move(description).value();
    return true;
}

// The order matters: the folders are checked before anything is written, the waits come before the
// lock so that it isn't held while an app shuts down, and the journal is read only under the lock.
Outcome Elevated::run(const std::optional<ProcessRef>& app) {
    say(std::string("elevated helper: ") + (m_request.repair ? "repairing " : "installing ") + m_request.id +
        " in " + displayPath(m_settings.installFolder));
    if (auto checked = m_settings.checkFolder(m_settings.installFolder); !checked) {
        say("refusing to run elevated: " + checked.error().message);
        return Outcome::refused;
    }
    // A repair works from the journal alone, so it can go on when a half-done swap has left no
    // readable description.
    if (!m_request.repair && !readDescription())
        return Outcome::refused;

    const auto& workspace = m_layout.folder;
    // An existing workspace must pass the same folder check as the install, since its journal
    // steers what gets moved.
    if (m_fs.exists(workspace)) {
        if (!m_fs.isFolder(workspace)) {
            say("refusing to run elevated: " + displayPath(workspace) + " is a link or a file");
            return Outcome::refused;
        }
        if (auto checked = m_settings.checkFolder(workspace); !checked) {
            say("refusing to run elevated: " + checked.error().message + "; an administrator can delete " +
                displayPath(workspace));
            return Outcome::refused;
        }
    }

    const auto timeout = clampElevatedTimeout(m_request.exitMs);
    if (app && !m_host.waitForExit(*app, std::chrono::milliseconds(timeout))) {
        say("the app (process " + std::to_string(app->pid) + ") didn't exit");
        return Outcome::appStillRunning;
    }
    // Counted from the app's exit, so the second wait has the full timeout again: with 60000 ms
    // the two together can take about 120 s.
    const auto deadline = m_host.now() + std::chrono::milliseconds(timeout);
    if (auto running = waitForOtherPrograms(m_host, m_settings.installFolder, workspace, deadline,
                                            std::chrono::milliseconds(m_settings.pollMs))) {
        say("another program from the install folder is still running (process " + std::to_string(*running) +
            ")");
        return Outcome::appStillRunning;
    }

    if (auto created = m_fs.createFolders(workspace); !created) {
        say(created.error().message);
        return Outcome::failed;
    }
    auto lock = acquireLock(lockFile(m_layout), m_settings.lockTimeoutMs);
    if (!lock) {
        say(lock.error().message);
        return Outcome::busy;
    }
    // The lock stays with this function until repair has returned.
    if (m_request.repair)
        return repair();
    if (auto handled = skipHandled())
        return *handled;
    // Undoing an earlier attempt put the previous version's description back: the request is
    // checked against the install as it now is.
    if (m_undidEarlierAttempt && !readDescription())
        return Outcome::refused;
    (void)m_fs.remove(trashFolder(m_layout));
    (void)m_fs.remove(workspace / "elevated");
    // The lock is handed over because install has to give it up before it waits for the new
    // version.
    return install(std::move(lock).value());
}

// Clears the way for a new attempt. An empty result lets the install go on, also when no journal
// can be read; an outcome ends the run at once.
std::optional<Outcome> Elevated::skipHandled() {
    auto journal = readWorkspaceJournal();
    if (!journal)
        return std::nullopt;
    // Compared before the state, so a request that is started twice does nothing the second time,
    // even if its first run was refused: reject saves a journal with the same id.
    if (journal->id == m_request.id) {
        say("this request was already handled");
        return Outcome::nothingToDo;
    }
    switch (journal->state) {
    case JournalState::swapped:
        // Nobody confirmed it, yet it ran: the next install takes it as updated.
        journal->state = JournalState::confirmed;
        journal->outcome = JournalOutcome{"updated", "", ""};
        (void)saveJournal(*journal);
        break;
    case JournalState::swapping:
    case JournalState::rollingBack:
        // A failed undo ends the run here, before the journal is archived and before a new swap
        // could start on a half-changed install.
        if (rollBack(*journal, "interrupted", kInterrupted) == Outcome::failed)
            return Outcome::failed;
        m_undidEarlierAttempt = true;
        break;
    default:
        break;
    }
    // Reached by settled journals too, not just by those changed above: each older attempt is
    // retired and its journal moved to the logs under a time stamp and its id.
    retire(*journal);
    const auto archived = logsFolder(m_layout) / fromUtf8(utcStamp() + "-" + journal->id + "-journal.json");
    // A failed move is only logged, and the install still goes on.
    if (auto moved = m_fs.move(journalFile(m_layout), archived); !moved)
        say("can't archive the old journal: " + moved.error().message);
    return std::nullopt;
}

// Undoes whatever attempt the journal describes, without comparing its id with the request's. A
// swapped journal is undone here, while skipHandled takes the same state as updated: a repair is
// asked for to get the previous version back, a new install is not.
Outcome Elevated::repair() {
    auto journal = readWorkspaceJournal();
    if (!journal)
        return Outcome::nothingToDo;
    switch (journal->state) {
    case JournalState::swapping:
    case JournalState::swapped:
    case JournalState::rollingBack:
        return rollBack(*journal, "interrupted", kInterrupted);
    default:
        say("nothing to repair: the journal is " + stateName(journal->state));
        return Outcome::nothingToDo;
    }
}

// Ends an attempt before any file of the install has moved, so it only clears the copy and the
// stage. The journal it saves holds the reason and, through its id, marks the request as handled.
// After swapIn has begun, rollBack must be used instead.
Outcome Elevated::reject(const std::string& detail, const std::string& reason) {
    say("refusing the update (" + reason + "): " + detail);
    (void)m_fs.remove(elevatedFolder());
    (void)m_fs.remove(stageFolder(m_layout, m_request.id));
    auto journal = attemptJournal();
    journal.state = JournalState::rolledBack;
    journal.outcome = JournalOutcome{"rolled-back", reason, detail};
    (void)saveJournal(journal);
    return Outcome::rolledBack;
}

Outcome Elevated::rollBack(Journal& journal, const std::string& reason, const std::string& detail) {
    return m_steps.rollBack(journal, reason, detail) ? Outcome::rolledBack : Outcome::failed;
}

// Verifies the copy and unpacks it into the stage folder. The package reader works on the file
// that verifyPackageFile returned instead of opening the path again, so what was verified is what
// gets unpacked. That file is declared before the package and so outlives it.
Result<Unit> Elevated::extractVerified(const fs::path& copy) {
    auto file = verifyPackageFile(copy, m_request.update, {}, {});
    if (!file)
        return std::move(file).error();
    PackageOptions options;
    options.maxExpandedBytes = m_settings.limits.maxExpandedBytes;
    options.maxEntries = m_settings.limits.maxEntries;
    auto package = openPackage(fileReader(*file), m_request.update.size, options);
    if (!package)
        return std::move(package).error();
    (void)m_fs.remove(stageFolder(m_layout, m_request.id));
    // The old stage folder is removed before this one is made, so leftovers of an earlier try
    // can't mix with the new files.
    const auto root = stageRoot(m_layout, m_request.id);
    if (auto created = m_fs.createFolders(root); !created)
        return created;
    return extractPackage(**package, root, {}, {});
}

// Goes from checks of the request, which need no disk space, to copying, unpacking, planning and
// swapping. Up to the saved journal each failure ends in reject; from swapIn on it ends in
// rollBack. The public keys, platforms and installed version come from the install's own
// description, never from the request.
Outcome Elevated::install(Lock lock) {
    const auto& update = m_request.update;
    if (auto verified = verifyUpdateSignature(m_description.app, update, m_description.publicKeys); !verified)
        return reject(verified.error().message, "rejected");

    // A version that can't be parsed, on either side, counts as not newer. With 1.2.0 installed,
    // 1.2.0 itself is refused as well as 1.1.9.
    const auto offered = parseVersion(update.version);
    const auto installed = parseVersion(m_description.version);
    if (!offered || !installed || compareVersions(*offered, *installed) != std::strong_ordering::greater)
        return reject("version " + update.version + " is not newer than the installed " +
                          m_description.version,
                      "rejected");
    const auto& platforms = m_description.platforms;
    if (std::find(platforms.begin(), platforms.end(), update.platform) == platforms.end())
        return reject("the package is for " + update.platform + ", which this install doesn't run",
                      "rejected");
    if (update.size > m_settings.limits.maxPackageBytes)
        return reject("the package is larger than the limit", "rejected");

    const auto copyFolder = elevatedFolder();
    (void)m_fs.remove(copyFolder);
    if (auto created = m_fs.createFolders(copyFolder); !created)
        return reject(created.error().message, "io");
    // Restricted while still empty, so the package is never in a folder with looser permissions.
    if (auto restricted = m_settings.restrictFolder(copyFolder); !restricted)
        return reject(restricted.error().message, "io");
    const auto copy = copyFolder / "package.zip";
    // Only the administrator's own copy is verified and unpacked: the user's file may change.
    if (auto copied = copyUserFile(m_request.package, copy, update.size); !copied)
        return reject("the package couldn't be copied for verification: " + copied.error().message,
                      "rejected");
    if (auto extracted = extractVerified(copy); !extracted) {
        // A full disk or an unwritable folder says nothing about the package, so those give "io";
        // all other errors are held against the update.
        const auto kind = extracted.error().kind;
        return reject(extracted.error().message,
                      kind == ErrorKind::notWritable || kind == ErrorKind::diskFull ? "io" : "rejected");
    }
    (void)m_fs.remove(copyFolder);

    // An executable name that gives no path inside the stage counts as missing.
    auto program = movePath(m_layout, Location::stage, m_request.id, m_description.executable);
    if (!program || !m_fs.exists(*program))
        return reject("the update has no " + m_description.executable, "rejected");
    // Refused as the normal path refuses it: the next update would have nothing to go by.
    if (auto updatable = checkUpdatable(m_fs, m_layout, m_request.id, "swapkeeper.json", m_settings.helper,
                                        m_description.app);
        !updatable)
        return reject(updatable.error().message, "rejected");

    auto journal = attemptJournal();
    journal.package = hexEncode(update.sha256);
    journal.preserve = m_description.preserve;
    journal.relaunch = Relaunch{m_request.relaunchArgs, m_request.relaunchCwd};
    // The request's waits are stored within the bounds, so whoever reads the journal later gets
    // the clamped values.
    journal.timeouts.exitMs = clampElevatedTimeout(m_request.exitMs);
    journal.timeouts.confirmMs = clampElevatedTimeout(m_request.confirmMs);
    auto plan = Swapper::plan(m_fs, m_layout, m_request.id, journal.preserve, journal.executable);
    if (!plan)
        return reject(plan.error().message, "io");
    journal.moves = std::move(plan).value();
    // The plan and this state must be on disk before the first move. If the run dies halfway, the
    // next one finds "swapping" with the list of moves and can undo them.
    journal.state = JournalState::swapping;
    if (auto saved = saveJournal(journal); !saved)
        return reject(saved.error().message, "io");

    // A cause means that the swap stopped partway; the same journal, with its moves, drives the
    // undo.
    if (auto cause = m_steps.swapIn(journal))
        return rollBack(journal, cause->reason, cause->detail);
    // awaitOutcome takes the lock itself for each change of the journal, so it must be free by
    // then.
    lock.release();
    return awaitOutcome(std::move(journal));
}

// Polls for the two marker files until the deadline. It never holds the lock while it sleeps, and
// so has to read the journal again after taking it.
Outcome Elevated::awaitOutcome(Journal journal) {
    const auto deadline = m_host.now() + std::chrono::milliseconds(clampElevatedTimeout(m_request.confirmMs));
    // True only while the attempt is still open: the journal is readable, has this id and is still
    // swapped. A journal that another run has settled or replaced must not be overwritten.
    const auto isOurs = [&](const Result<Journal>& current) {
        return current && current->id == journal.id && current->state == JournalState::swapped;
    };
    for (;;) {
        // The confirmation is tested first, so it wins when both markers are there.
        if (m_fs.exists(userFile("confirmed-"))) {
            auto lock = acquireLock(lockFile(m_layout), m_settings.lockTimeoutMs);
            // Without the lock the result is still updated. The journal then stays swapped, and
            // the next install confirms it in skipHandled.
            if (lock) {
                auto current = readWorkspaceJournal();
                if (isOurs(current)) {
                    current->state = JournalState::confirmed;
                    current->outcome = JournalOutcome{"updated", "", ""};
                    (void)saveJournal(*current);
                    retire(*current);
                }
            }
            say("the new version confirmed the update");
            return Outcome::updated;
        }
        if (m_fs.exists(userFile("exited-"))) {
            auto text = readUserFile(userFile("exited-"), kExitMarkerLimit);
            // An unreadable or oversized marker still means that the app ended; only the code
            // becomes "unknown".
            const auto code = exitCodeText(text ? *text : std::string());
            auto lock = acquireLock(lockFile(m_layout), m_settings.lockTimeoutMs);
            if (!lock)
                return Outcome::failed;
            const auto detail = "the new version exited with code " + code + " before it finished starting";
            auto current = readAttemptJournal(m_fs, m_layout, journal.id);
            // A readable journal that is no longer ours and swapped was settled by someone else,
            // so there is nothing left to undo.
            if (current)
                return isOurs(current) ? rollBack(*current, "exited", detail) : Outcome::updated;
            // A journal that can't be read is no confirmation: undo from the plan this run wrote.
            say("the journal can't be read after the new version ended: " + current.error().message);
            return rollBack(journal, "exited", detail);
        }
        // Tested after the markers, so one that arrives just before the deadline still counts.
        // Running out of time undoes nothing: the new version may just be slow.
        if (m_host.now() >= deadline) {
            say("no word from the new version yet; its startup() will confirm when it gets there");
            return Outcome::unconfirmed;
        }
        m_host.sleep(std::chrono::milliseconds(m_settings.pollMs));
    }
}

} // namespace

// A request can neither skip a wait nor stretch it without end: 0 becomes 1000, and 3600000
// becomes 600000.
std::int64_t clampElevatedTimeout(std::int64_t milliseconds) {
    return std::clamp<std::int64_t>(milliseconds, 1000, 600000);
}

// Keeps free text from the user's side out of the log and journal: "3 abc" gives "3", while "abc"
// and "-" give "unknown".
std::string exitCodeText(std::string_view text) {
    std::size_t end = !text.empty() && text[0] == '-' ? 1 : 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    const std::string code(text.substr(0, end));
    // 11 characters fit the longest 32-bit value, -2147483648.
    if (code.empty() || code == "-" || code.size() > 11)
        return "unknown";
    return code;
}

Outcome runElevated(const ElevationRequest& request, const std::optional<ProcessRef>& app, FileSystem& fs,
                    ApplyHost& host, const ApplyLog& log, const ElevatedSettings& settings) {
    Elevated elevated(request, fs, host, log, settings);
    return elevated.run(app);
}

} // namespace swapkeeper
