/*
 * Follows one update attempt by polling its journal, and starts the app once the journal shows
 * which version is in place. runWaiter first lets the old app exit, then repeats Waiter::pass,
 * which reads the journal afresh and ends the run on confirmed or rolledBack. Otherwise the end of
 * the elevated process or the deadline ends it. The journal is only read here; what this code
 * writes goes to the user's workspace.
 */
#include "apply/waiter.h"

#include "apply/swap_steps.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/workspace.h"

#include <algorithm>
#include <memory>

namespace swapkeeper {
namespace {

constexpr std::int64_t kAdminGraceMs = 600000;

std::int64_t clampWait(std::int64_t ms) {
    // Keeps a requested wait between one second and ten minutes: 0 becomes 1000.
    return std::clamp<std::int64_t>(ms, 1000, 600000);
}

class Waiter {
public:
    Waiter(const ElevationRequest& request, FileSystem& fs, ApplyHost& host, const ApplyLog& log)
        : m_request(request), m_fs(fs), m_host(host), m_log(log),
          m_layout(workspaceFolder(request.install, Layout::folder)) {}

    void say(const std::string& line) const {
        if (m_log)
            m_log(line);
    }

    std::optional<Journal> matchedJournal() {
        auto journal = readWorkspaceJournal(m_fs, m_layout);
        // A journal of another attempt counts as none, just like an unreadable one, so pass keeps
        // waiting.
        if (!journal || journal->id != m_request.id)
            return std::nullopt;
        return std::move(journal).value();
    }

    void relaunchApp(const std::string& which) {
        LaunchSpec spec;
        auto program = movePath(m_layout, Location::target, m_request.id, m_request.executable);
        spec.program = program ? *program : m_request.install;
        spec.arguments = m_request.relaunchArgs;
        spec.workingFolder = m_request.install;
        // The requested folder may be gone by now; the install folder then stays the working
        // folder.
        if (!m_request.relaunchCwd.empty() && m_fs.isFolder(m_request.relaunchCwd))
            spec.workingFolder = m_request.relaunchCwd;
        spec.environment = {{"SWAPKEEPER_RELAUNCH", m_request.id}};
        spec.detach = true;
        auto started = m_host.start(spec);
        say("relaunching the " + which +
            " version: " + (started ? std::string("started") : started.error().message));
        // A failed start leaves this null, so the next pass over a swapped journal tries again.
        m_app = started ? std::move(started).value() : nullptr;
    }

    /// One pass over the journal; an outcome when the run ends.
    std::optional<Outcome> pass() {
        auto journal = matchedJournal();
        if (!journal)
            return std::nullopt;
        switch (journal->state) {
        case JournalState::swapped:
            if (!m_app) {
                relaunchApp("new");
            } else if (!m_exitReported) {
                const auto code = m_app->exitCode();
                // An exit matters only while the confirmed marker is absent. The flag set below
                // makes the report happen once, though this state is seen on many passes.
                if (code && !m_fs.exists(confirmedMarker(m_request.userWorkspace, m_request.id))) {
                    // The signed cast writes an exit code of 4294967295 as -1.
                    const auto text = std::to_string(static_cast<std::int32_t>(*code));
                    (void)m_fs.replace(m_request.userWorkspace / ("exited-" + m_request.id), text);
                    m_exitReported = true;
                    say("the new version exited with code " + text + " before confirming");
                }
            }
            return std::nullopt;
        case JournalState::confirmed:
            if (!m_app)
                relaunchApp("new");
            return Outcome::updated;
        case JournalState::rolledBack:
            // An app started earlier by this waiter may still be running, and a second one isn't
            // started beside it. If it has exited, the previous version takes its place.
            if (!m_app || m_app->exitCode())
                relaunchApp("previous");
            return Outcome::rolledBack;
        default:
            return std::nullopt;
        }
    }

    /// After the administrator run ended and the journal was read once more.
    Outcome finishAfterAdministrator() {
        // Still swapped means that the new version is in place but nobody confirmed it, hence
        // unconfirmed rather than failed.
        auto journal = matchedJournal();
        const bool swapped = journal && journal->state == JournalState::swapped;
        if (!journal)
            (void)m_fs.replace(outcomeFile(m_request.userWorkspace, m_request.id), kElevationFailedOutcome);
        if (!m_app)
            relaunchApp(swapped ? "new" : "previous");
        return swapped ? Outcome::unconfirmed : Outcome::failed;
    }

    bool started() const { return m_app != nullptr; }

private:
    const ElevationRequest& m_request;
    FileSystem& m_fs;
    ApplyHost& m_host;
    const ApplyLog& m_log;
    Workspace m_layout;
    // Null until a start succeeds; the passes use it to avoid launching twice.
    std::unique_ptr<RunningApp> m_app;
    bool m_exitReported = false;
};

} // namespace

Outcome runWaiter(const ElevationRequest& request, const std::optional<ProcessRef>& app,
                  const std::optional<ProcessRef>& elevated, FileSystem& fs, ApplyHost& host,
                  const ApplyLog& log, std::chrono::milliseconds poll) {
    Waiter waiter(request, fs, host, log);
    waiter.say("waiter for attempt " + request.id);
    const auto exitMs = clampWait(request.exitMs);
    const auto confirmMs = clampWait(request.confirmMs);
    // Nothing is relaunched on this path, since the app is still running.
    if (app && !host.waitForExit(*app, std::chrono::milliseconds(exitMs)))
        return Outcome::appStillRunning;
    // Waits of 30000 and 60000 ms give 690000 ms, counted from the moment the old app is gone.
    const auto deadline = host.now() + std::chrono::milliseconds(exitMs + kAdminGraceMs + confirmMs);
    bool administratorEnded = false;
    for (;;) {
        if (auto outcome = waiter.pass())
            return *outcome;
        if (administratorEnded)
            return waiter.finishAfterAdministrator();
        if (elevated && host.waitForExit(*elevated, std::chrono::milliseconds(0))) {
            // The elevated process may have saved its last state after the pass above, so one more
            // pass reads the journal before the run is closed.
            administratorEnded = true;
            continue;
        }
        if (host.now() >= deadline) {
            if (!waiter.started())
                waiter.relaunchApp("previous");
            return Outcome::failed;
        }
        host.sleep(poll);
    }
}

} // namespace swapkeeper
