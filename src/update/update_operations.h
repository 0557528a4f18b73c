#pragma once
// The client's update operations over one configured swapkeeper::Updater: check, download,
// preparation, launch of the apply tool, start-up confirmation and workspace clean-up.

#include "update/download_file.h"
#include "update/update_records.h"

#include "swapkeeper/install_description.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/updater.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace sonvela::update {

/// Fetches the signed manifest and says whether it offers a newer version for this platform.
swapkeeper::Result<swapkeeper::CheckResult> check(swapkeeper::Updater& updater, std::stop_token stop);

/// Refuses an update the running program would not have been offered.
swapkeeper::Result<swapkeeper::Unit> validateUpdate(swapkeeper::Updater& updater,
                                                    const swapkeeper::AvailableUpdate& update);

/// Receives the package from its first byte into "<sha256>.part", verifies size and SHA-256 and
/// only then renames it to "<sha256>.zip"; a failure leaves no ".part". Nothing is retried or resumed.
swapkeeper::Result<swapkeeper::DownloadedUpdate> download(swapkeeper::Updater& updater,
                                                          const swapkeeper::AvailableUpdate& update,
                                                          const swapkeeper::ProgressFunction& progress,
                                                          std::stop_token stop,
                                                          const OpenDownloadFile& openFile = {});

/// Unpacks a verified package into the stage and records the attempt as staged.
swapkeeper::Result<swapkeeper::PreparedUpdate> prepare(swapkeeper::Updater& updater,
                                                       const swapkeeper::DownloadedUpdate& downloaded,
                                                       const swapkeeper::ProgressFunction& progress,
                                                       std::stop_token stop);

/// Starts the apply tool for a staged attempt; the caller exits afterwards.
swapkeeper::Result<swapkeeper::Unit> launch(swapkeeper::Updater& updater,
                                            const swapkeeper::PreparedUpdate& update);

/// Starts the apply tool in normal or repair mode for an attempt.
swapkeeper::Result<swapkeeper::Unit> launchApplyHelper(swapkeeper::Updater& updater, const std::string& id,
                                                       bool repair);

/// Starts the administrator run from the request file, then the unelevated waiter for it.
swapkeeper::Result<swapkeeper::Unit> launchElevatedHelper(swapkeeper::Updater& updater, const std::string& id,
                                                          const std::filesystem::path& request);

/// What became of the last attempt. `relaunch` is the value of "SWAPKEEPER_RELAUNCH" that the
/// program took out of its environment at its very start (nothing when it was not set).
swapkeeper::StartupResult startup(swapkeeper::Updater& updater, const std::optional<std::string>& relaunch);

/// Removes what no attempt needs any more; never a download in progress.
void cleanup(swapkeeper::Updater& updater);

// Shared by the operations.
swapkeeper::Result<swapkeeper::Journal> readWorkspaceJournal(swapkeeper::Updater& updater);
swapkeeper::Result<swapkeeper::Unit> saveWorkspaceJournal(swapkeeper::Updater& updater,
                                                          const swapkeeper::Journal& journal);
/// Whether the install folder needs an administrator; not-writable where none can be asked for.
swapkeeper::Result<bool> needsElevation(swapkeeper::Updater& updater);
/// Whether an administrator step can be started here at all.
bool elevationAvailable(const swapkeeper::Updater& updater);
/// requests/<id>.json in the per-user workspace.
std::filesystem::path requestFile(const swapkeeper::Updater& updater, const std::string& id);
/// An administrator run's request for an attempt with what this install and its relaunch take;
/// the update is left empty (a repair names none).
swapkeeper::ElevationRequest elevationRequest(const swapkeeper::Updater& updater, const std::string& id,
                                              bool repair);
/// Writes the request as its requests/<id>.json and gives that file.
swapkeeper::Result<std::filesystem::path> writeElevationRequest(swapkeeper::Updater& updater,
                                                                const swapkeeper::ElevationRequest& request);
/// Records in the per-user workspace that an attempt's outcome has been shown.
void markReported(swapkeeper::Updater& updater, const std::string& id);
/// The calling process's working folder as UTF-8; empty when it can't be read.
std::string currentFolderText();
swapkeeper::Result<swapkeeper::Unit> ensureWorkspace(swapkeeper::Updater& updater);
std::string packageEntryPath(const swapkeeper::Updater& updater, const std::filesystem::path& relative);
/// The downloads folder in use (install workspace, or the per-user one when elevation is needed).
std::filesystem::path downloadsFolderFor(swapkeeper::Updater& updater, bool elevated);
void logLine(const swapkeeper::Updater& updater, const std::string& line);

/// Runs `action` on a downloads entry unless a transfer of this process writes that file. The
/// look-up and the action hold one lock, which ActiveDownload takes too, so no transfer begins on
/// the file in between.
void unlessDownloading(const std::filesystem::path& entry, const std::function<void()>& action);

/// Marks a ".part" file as being written for its lifetime; waits while clean-up acts on it.
class ActiveDownload {
public:
    explicit ActiveDownload(std::filesystem::path part);
    ~ActiveDownload();
    ActiveDownload(const ActiveDownload&) = delete;
    ActiveDownload& operator=(const ActiveDownload&) = delete;

private:
    std::filesystem::path m_part;
};

} // namespace sonvela::update
