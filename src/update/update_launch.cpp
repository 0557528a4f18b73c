#include "update/install_lock_wait.h"
#include "update/update_operations.h"

#include "swapkeeper/command_line.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/process.h"
#include "swapkeeper/text.h"
#include "swapkeeper/workspace.h"

#include <algorithm>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {

sk::Result<sk::Unit> startSpawned(sk::Updater& updater, sk::LaunchSpec spec) {
    const auto& options = updater.state().options;
    if (options.spawn)
        return options.spawn(spec);
    spec.hideWindow = true;
    spec.detach = true;
    auto started = sk::startProcess(spec);
    if (!started)
        return std::move(started).error();
    return sk::success(); // the handle closes here; the tool is not waited for
}
} // namespace

sk::Result<sk::Unit> launchApplyHelper(sk::Updater& updater, const std::string& id, bool repair) {
    auto& state = updater.state();
    const auto runFolder = sk::runFolder(state.layout.folder, id);
    const auto program = runFolder / state.helper.filename();
    if (!(repair && state.fs->exists(program))) {
        std::vector<std::filesystem::path> candidates{state.options.installFolder /
                                                      packageEntryPath(updater, state.helper)};
        if (repair) {
            candidates.push_back(sk::backupFolder(state.layout, id) /
                                 packageEntryPath(updater, state.helper));
            candidates.push_back(sk::stageRoot(state.layout, id) / packageEntryPath(updater, state.helper));
        }
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const auto& path) { return state.fs->exists(path); });
        if (found == candidates.end())
            return sk::fail(sk::ErrorKind::helperMissing,
                            "the update helper " + sk::genericUtf8(candidates.front()) + " is missing");
        if (auto copied = state.fs->copy(*found, program); !copied)
            return std::move(copied).error();
    }
    const auto self = sk::currentProcess();
    sk::LaunchSpec spec;
    spec.program = program;
    spec.arguments = {"--work",        sk::genericUtf8(state.layout.folder),
                      "--pid",         std::to_string(self.pid),
                      "--pid-started", std::to_string(self.startTime)};
    if (repair) {
        spec.arguments.push_back("--repair");
    } else {
        spec.arguments.push_back("--id");
        spec.arguments.push_back(id);
    }
    spec.workingFolder = runFolder;
    logLine(updater, "starting " + sk::genericUtf8(program) + (repair ? " to repair " : " to apply ") + id);
    return startSpawned(updater, std::move(spec));
}

sk::Result<sk::Unit> launchElevatedHelper(sk::Updater& updater, const std::string& id,
                                          const std::filesystem::path& request) {
    auto& state = updater.state();
    const auto& options = state.options;
    const auto self = sk::currentProcess();
    const auto name = state.helper.filename();
    const std::vector<std::filesystem::path> candidates{options.installFolder / name,
                                                        sk::backupFolder(state.layout, id) / name,
                                                        sk::stageRoot(state.layout, id) / name};
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const auto& path) { return state.fs->exists(path); });
    if (found == candidates.end())
        return sk::fail(sk::ErrorKind::helperMissing,
                        "the update helper " + sk::genericUtf8(candidates.front()) + " is missing");

    sk::LaunchSpec administrator;
    administrator.program = *found;
    administrator.arguments = {"--elevated",
                               "--request",
                               sk::genericUtf8(request),
                               "--pid",
                               std::to_string(self.pid),
                               "--pid-started",
                               std::to_string(self.startTime)};
    administrator.workingFolder = options.installFolder;
    logLine(updater, "asking for administrator rights to run " + sk::genericUtf8(*found));
    auto elevated = options.spawnElevated
                        ? options.spawnElevated(administrator)
                        : sk::runAsAdministrator(administrator.program, administrator.arguments,
                                                 administrator.workingFolder);
    if (!elevated)
        return std::move(elevated).error();

    // The waiter runs unelevated from a copy, so it can relaunch the program as this user.
    const auto runFolder = sk::runFolder(state.userWorkspace, id);
    const auto waiterProgram = runFolder / name;
    if (auto copied = state.fs->copy(*found, waiterProgram); !copied)
        return std::move(copied).error();
    sk::LaunchSpec waiter;
    waiter.program = waiterProgram;
    waiter.arguments = {"--wait-elevated",
                        "--request",
                        sk::genericUtf8(request),
                        "--pid",
                        std::to_string(self.pid),
                        "--pid-started",
                        std::to_string(self.startTime),
                        "--elevated-pid",
                        std::to_string(elevated->pid),
                        "--elevated-started",
                        std::to_string(elevated->startTime)};
    waiter.workingFolder = runFolder;
    return startSpawned(updater, std::move(waiter));
}

sk::Result<sk::Unit> launch(sk::Updater& updater, const sk::PreparedUpdate& update) {
    auto& state = updater.state();
    if (state.configError)
        return *state.configError;
    if (update.elevated) {
        const auto request = requestFile(updater, update.id);
        if (!state.fs->exists(request))
            return sk::fail(sk::ErrorKind::invalidArgument, "update " + update.id + " is no longer prepared");
        auto launched = launchElevatedHelper(updater, update.id, request);
        // A declined prompt ends the attempt; a failed start may be tried again.
        if (!launched && launched.error().kind == sk::ErrorKind::elevationDeclined)
            (void)state.fs->remove(request);
        return launched;
    }
    auto lock = sk::acquireLock(sk::lockFile(state.layout), kInstallLockWaitMs);
    if (!lock)
        return std::move(lock).error();
    auto journal = readWorkspaceJournal(updater);
    if (!journal || journal->state != sk::JournalState::staged || journal->id != update.id)
        return sk::fail(sk::ErrorKind::invalidArgument, "update " + update.id + " is no longer staged");
    if (!journal->lastError.empty()) {
        journal->lastError.clear();
        (void)saveWorkspaceJournal(updater, journal.value());
    }
    return launchApplyHelper(updater, update.id, false);
}

} // namespace sonvela::update
