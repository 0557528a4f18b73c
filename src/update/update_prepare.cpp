#include "update/install_lock_wait.h"
#include "update/update_operations.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/file.h"
#include "swapkeeper/install_description.h"
#include "swapkeeper/lock.h"
#include "swapkeeper/package.h"
#include "swapkeeper/staged_update.h"
#include "swapkeeper/text.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"
#include "swapkeeper/workspace_tidy.h"

#include <filesystem>
#include <system_error>

namespace sonvela::update {

namespace sk = swapkeeper;

namespace {
constexpr std::uint64_t kSpaceMargin = 67108864;

sk::Result<sk::Unit> checkInstallWritable(sk::Updater& updater) {
    const auto& state = updater.state();
    const auto root = sk::genericUtf8(sk::installedItem(state.layout));
    if (root.size() > 17 && root.find("/AppTranslocation/") != std::string::npos)
        return sk::fail(sk::ErrorKind::notWritable, "the app is running from a translocated copy; move it to "
                                                    "the Applications folder to enable updates");
    return state.fs->checkWritable(state.options.installFolder);
}

// The administrator run installs over the folder that "swapkeeper.json" describes, so it must
// describe this very program.
sk::Result<sk::InstallDescription> checkInstallDescription(sk::Updater& updater) {
    auto& state = updater.state();
    const auto& options = state.options;
    auto text = state.fs->read(options.installFolder / "swapkeeper.json", 65536);
    if (!text)
        return sk::fail(sk::ErrorKind::notWritable,
                        sk::genericUtf8(options.installFolder) +
                            " needs an administrator to change, and it has no swapkeeper.json, which "
                            "elevated updates need");
    auto description = sk::readInstallDescription(text.value());
    if (!description)
        return std::move(description).error();
    const auto version = sk::parseVersion(description->version);
    if (description->app != options.appId || !version || !state.runningVersion ||
        sk::compareVersions(*version, *state.runningVersion) != 0)
        return sk::fail(sk::ErrorKind::notWritable, "swapkeeper.json describes " + description->app + " " +
                                                        description->version + ", not " + options.appId +
                                                        " " + options.currentVersion);
    const auto executable = packageEntryPath(updater, state.executable);
    if (description->executable != executable)
        return sk::fail(sk::ErrorKind::notWritable, "swapkeeper.json names the executable " +
                                                        description->executable + ", not " + executable);
    return description;
}

// Nothing is unpacked here: the administrator run unpacks and installs from the request.
sk::Result<sk::PreparedUpdate> prepareElevated(sk::Updater& updater, const sk::DownloadedUpdate& downloaded,
                                               const sk::ProgressFunction& progress, std::stop_token stop) {
    const auto& options = updater.state().options;
    const auto& update = downloaded.update;
    if (auto described = checkInstallDescription(updater); !described)
        return std::move(described).error();
    {
        auto file = sk::verifyPackageFile(downloaded.package, update, progress, stop);
        if (!file)
            return std::move(file).error();
    }
    const auto id = sk::randomId();
    auto request = elevationRequest(updater, id, false);
    request.update = update;
    request.update.previousFailure.clear();
    request.package = downloaded.package;
    if (auto written = writeElevationRequest(updater, request); !written)
        return std::move(written).error();
    logLine(updater, "prepared " + update.version + " for the elevated helper as attempt " + id);
    return sk::PreparedUpdate{id, options.currentVersion, update.version, true};
}
} // namespace

sk::Result<sk::PreparedUpdate> prepare(sk::Updater& updater, const sk::DownloadedUpdate& downloaded,
                                       const sk::ProgressFunction& progress, std::stop_token stop) {
    auto& state = updater.state();
    const auto& options = state.options;
    const auto& update = downloaded.update;
    if (state.configError)
        return *state.configError;
    if (auto valid = validateUpdate(updater, update); !valid)
        return std::move(valid).error();
    if (auto writable = checkInstallWritable(updater);
        !writable && writable.error().kind != sk::ErrorKind::needsElevation)
        return std::move(writable).error();
    auto elevated = needsElevation(updater);
    if (!elevated)
        return std::move(elevated).error();
    if (elevated.value())
        return prepareElevated(updater, downloaded, progress, stop);
    if (auto made = ensureWorkspace(updater); !made)
        return std::move(made).error();
    auto lock = sk::acquireLock(sk::lockFile(state.layout), kInstallLockWaitMs);
    if (!lock)
        return std::move(lock).error();

    if (state.fs->exists(sk::journalFile(state.layout))) {
        auto journal = readWorkspaceJournal(updater);
        if (!journal) {
            sk::archiveJournal(*state.fs, state.layout, "damaged", options.log);
        } else if (journal->state != sk::JournalState::staged && !sk::isFinalState(journal->state)) {
            return sk::fail(sk::ErrorKind::busy,
                            "a previous update hasn't finished; restart the app to complete it");
        } else if (sk::isFinalState(journal->state) && !journal->reported) {
            // Its outcome has not been shown yet; start-up reports it before anything replaces it.
            return sk::fail(sk::ErrorKind::busy,
                            "a previous update hasn't been reported; restart the app first");
        } else {
            sk::retireToTrash(*state.fs, state.layout, journal->id, options.log);
            sk::archiveJournal(*state.fs, state.layout, journal->id, options.log);
        }
    }

    // Unpacked from a private copy made while hashing: the downloads file may be rewritten meanwhile.
    auto file = sk::copyVerifiedPackage(downloaded.package, update, progress, stop);
    if (!file)
        return std::move(file).error();
    auto package =
        sk::openPackage(sk::fileReader(file.value()), update.size,
                        sk::PackageOptions{options.limits.maxExpandedBytes, options.limits.maxEntries, false,
                                           options.layout == sk::Layout::bundle});
    if (!package)
        return std::move(package).error();
    const auto total = package.value()->totalBytes();
    std::error_code spaceError;
    const auto space = std::filesystem::space(state.layout.folder, spaceError);
    if (!spaceError && space.available < total + kSpaceMargin)
        return sk::fail(sk::ErrorKind::diskFull, "not enough free space to unpack the update (" +
                                                     std::to_string(total / 1048576) + " MB needed)");

    const auto id = sk::randomId();
    const auto stageRoot = sk::stageRoot(state.layout, id);
    if (auto made = state.fs->createFolders(stageRoot); !made)
        return std::move(made).error();
    auto extracted = sk::extractPackage(
        *package.value(), stageRoot,
        [&](std::uint64_t done, std::uint64_t all) {
            if (progress)
                progress(sk::Progress{2, done, all});
        },
        stop);
    if (!extracted)
        return std::move(extracted).error();
    file->close();
    if (options.layout == sk::Layout::bundle && package.value()->bundleName() != state.layout.bundleName) {
        auto moved =
            state.fs->move(stageRoot / package.value()->bundleName(), stageRoot / state.layout.bundleName);
        if (!moved)
            return std::move(moved).error();
    }

    const auto executable = packageEntryPath(updater, state.executable);
    auto exePath = sk::movePath(state.layout, sk::Location::stage, id, executable);
    if (!exePath || !state.fs->exists(exePath.value()))
        return sk::fail(sk::ErrorKind::notFound, "the update has no " + executable);
    // A package that lacks these would install a program that can never update itself again.
    if (auto updatable =
            sk::checkUpdatable(*state.fs, state.layout, id, packageEntryPath(updater, "swapkeeper.json"),
                               packageEntryPath(updater, state.helper), options.appId);
        !updatable)
        return std::move(updatable).error();

    sk::Journal journal;
    journal.id = id;
    journal.app = options.appId;
    journal.from = options.currentVersion;
    journal.to = update.version;
    journal.layout = options.layout;
    journal.executable = executable;
    journal.package = sk::hexEncode(update.sha256);
    journal.preserve = state.preserve;
    journal.relaunch = {options.relaunchArgs, currentFolderText()};
    journal.timeouts = {options.exitMs, options.confirmMs, options.retry.retryAttempts,
                        options.retry.retryDelayMs, options.retry.retryMaxDelayMs};
    if (auto saved = saveWorkspaceJournal(updater, journal); !saved)
        return std::move(saved).error();
    logLine(updater, "staged " + update.version + " as attempt " + id);
    return sk::PreparedUpdate{id, options.currentVersion, update.version, false};
}

} // namespace sonvela::update
